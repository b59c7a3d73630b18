import { describe, expect, it } from 'vitest';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from '../art/build.js';
import { SAMPLES } from '../art/chime.js';

const pub = join(import.meta.dirname, '..', 'public');

describe('generated pictures and chime', () => {
  it('the script rebuilds every committed file byte for byte', () => {
    const dir = mkdtempSync(join(tmpdir(), 'kam-art-test-'));
    try {
      build(dir);
      for (const folder of ['assets', 'sounds']) {
        for (const name of readdirSync(join(dir, folder))) {
          expect(readFileSync(join(dir, folder, name)).equals(readFileSync(join(pub, folder, name))), name).toBe(true);
        }
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    // Encoding every picture takes 10 s on a quiet machine and minutes on a crowded one: the
    // limit only catches a hang.
  }, 300000);

  it.each([
    ['title.png', 1906, 631], ['icon_frame.png', 88, 88], ['crossed_swords.png', 38, 38], ['villager.png', 64, 64],
    ['creeper.png', 64, 64], ['grunt.png', 64, 51], ['discord.png', 16, 16], ['title-glow.png', 604, 285],
  ])('%s is %i x %i', (name, width, height) => {
    const png = readFileSync(join(pub, 'assets', name));
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([width, height]);
    if (!name.startsWith('title')) expect(png.length).toBeLessThan(3072);
  });

  it.each([
    ['hero-cavern.webp', 1920, 1200], ['hero-cavern-veiled.webp', 1920, 1200], ['hero-cavern-play.webp', 1920, 1200],
    ['icon.webp', 96, 96],
  ])('%s is a WebP of %i x %i', (name, width, height) => {
    const webp = readFileSync(join(pub, 'assets', name));
    expect(webp.toString('ascii', 0, 4) + webp.toString('ascii', 8, 12)).toBe('RIFFWEBP');
    const kind = webp.toString('ascii', 12, 16);
    const size = kind === 'VP8L'
      ? (() => { const b = webp.readUInt32LE(21); return [(b & 0x3fff) + 1, ((b >> 14) & 0x3fff) + 1]; })()
      : [webp.readUInt16LE(26) & 0x3fff, webp.readUInt16LE(28) & 0x3fff];
    expect(size).toEqual([width, height]);
  });

  it('the chime: 16-bit PCM, mono, 44100 Hz, 33075 samples, peak near 80 %', () => {
    const wav = readFileSync(join(pub, 'sounds', 'match-found.wav'));
    expect(wav.toString('ascii', 0, 4) + wav.toString('ascii', 8, 16)).toBe('RIFFWAVEfmt ');
    expect([wav.readUInt16LE(20), wav.readUInt16LE(22), wav.readUInt32LE(24), wav.readUInt16LE(34)]).toEqual([1, 1, 44100, 16]);
    expect(wav.readUInt32LE(40)).toBe(SAMPLES * 2);
    let peak = 0;
    for (let i = 44; i < wav.length; i += 2) peak = Math.max(peak, Math.abs(wav.readInt16LE(i)));
    expect(peak / 32767).toBeCloseTo(0.8, 2);
  });
});
