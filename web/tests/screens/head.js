// The player head the screens show in place of the outside avatar service: an 8 x 8 face.
import { canvas, hex } from '../../art/png.js';

export function headPng() {
  const c = canvas(8, 8);
  c.rect(0, 0, 8, 8, hex('#6b4a2f'));
  c.rect(0, 0, 8, 2, hex('#3b2a1a'));
  c.rect(1, 3, 6, 5, hex('#c69c7a'));
  c.rect(1, 4, 2, 1, hex('#ffffff'));
  c.rect(5, 4, 2, 1, hex('#ffffff'));
  c.rect(2, 4, 1, 1, hex('#3a55a8'));
  c.rect(5, 4, 1, 1, hex('#3a55a8'));
  c.rect(3, 6, 2, 1, hex('#8a5a44'));
  return c.png();
}
