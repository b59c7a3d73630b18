// Draws every picture of the page and its one sound, byte for byte the same on every run:
//   node art/build.js [OUT]   (OUT defaults to web/public)
// PNG and WAV bytes come from this script alone; the two WebP files are encoded by cwebp.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { canvas, hex } from './png.js';
import { glyph } from './font.js';
import { chime } from './chime.js';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = process.argv[2] || join(web, 'public');

// A small seeded generator, so the noise is the same on every run.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function noise1d(seed, count = 4096) {
  const r = random(seed);
  const v = Array.from({ length: count }, r);
  return (x) => {
    const i = Math.floor(x);
    const f = x - i;
    const a = v[((i % count) + count) % count];
    const b = v[(((i + 1) % count) + count) % count];
    const s = f * f * (3 - 2 * f);
    return a + (b - a) * s;
  };
}

function fbm(n, x, octaves = 4) {
  let sum = 0;
  let amp = 0.5;
  let freq = 1;
  for (let o = 0; o < octaves; o++) {
    sum += amp * n(x * freq + o * 97.3);
    amp /= 2;
    freq *= 2;
  }
  return sum;
}

const mix = (a, b, t) => a + (b - a) * t;
const clamp = (v, lo = 0, hi = 255) => Math.max(lo, Math.min(hi, v));

// ---- the cavern backdrop ---------------------------------------------------------------------

function cavern() {
  const W = 1920;
  const H = 1200;
  const c = canvas(W, H);
  const ceil = noise1d(11);
  const floor = noise1d(12);
  const wallL = noise1d(13);
  const wallR = noise1d(14);
  const tex = noise1d(15, 65536);
  const pillar = noise1d(16);
  for (let y = 0; y < H; y++) {
    const wl = 260 + 260 * fbm(wallL, y / 180) + (y > 700 ? (y - 700) * 0.25 : 0);
    const wr = W - 300 - 260 * fbm(wallR, y / 170) - (y > 700 ? (y - 700) * 0.3 : 0);
    for (let x = 0; x < W; x++) {
      const top = 110 + 170 * fbm(ceil, x / 120) + 90 * Math.max(0, Math.sin(x / 37) * Math.sin(x / 83)) ** 3;
      const bottom = 930 + 70 * fbm(floor, x / 150);
      // The far cave: a warm haze that brightens towards the lava glow low in the middle.
      const dx = (x - 980) / 900;
      const dy = (y - 960) / 520;
      const glow = Math.max(0, 1 - Math.sqrt(dx * dx + dy * dy));
      let r = mix(22, 150, glow ** 1.6);
      let g = mix(9, 58, glow ** 2);
      let b = mix(10, 16, glow);
      // Far pillars, dark shapes against the haze.
      const px = (x + 40 * fbm(pillar, y / 200)) % 420;
      const pw = 60 + 40 * pillar(Math.floor((x + 40 * fbm(pillar, y / 200)) / 420) * 3.1);
      if (px < pw && y > top - 40 && y < bottom) {
        const shade = 0.45 + 0.2 * tex((x * 7 + y * 13) % 65536);
        r *= shade;
        g *= shade;
        b *= shade;
      }
      const grain = tex((x * 31 + y * 57) % 65536);
      const rock = (edge) => {
        const d = Math.min(1, edge / 120);
        const base = 16 + 22 * grain * (1 - d * 0.6);
        const warm = glow * 60 * (1 - d);
        return [base + warm + 8, base * 0.75 + warm * 0.35, base * 0.7];
      };
      if (y < top) [r, g, b] = rock(top - y);
      else if (x < wl) [r, g, b] = rock(wl - x);
      else if (x > wr) [r, g, b] = rock(x - wr);
      else if (y > bottom) {
        // The lava river along the cave floor, brightest in its middle line.
        const depth = y - bottom;
        const lava = Math.max(0, 1 - Math.abs(depth - 60 - 20 * Math.sin(x / 90)) / 38);
        [r, g, b] = rock(depth + 40);
        r = mix(r, 255, lava);
        g = mix(g, 120 + 100 * lava * grain, lava * 0.9);
        b = mix(b, 20, lava);
      }
      c.set(x, y, [clamp(r), clamp(g), clamp(b), 255]);
    }
  }
  // Embers rising from the river.
  const r = random(17);
  for (let i = 0; i < 900; i++) {
    const x = Math.floor(r() * W);
    const y = Math.floor(600 + r() * 520);
    const size = r() < 0.15 ? 3 : 2;
    const heat = r();
    c.rect(x, y, size, size, [255, clamp(140 + 110 * heat), clamp(40 * heat), 255]);
  }
  return c;
}

// ---- filters drawn ahead ---------------------------------------------------------------------
// The backdrops' blur and the boot title's glow are drawn here once, not by the web view on
// every repaint: painted on the CPU, a window-wide blur costs a large share of a second each time.

// Widths of three box blurs that together come close to a Gaussian of deviation `sigma`.
function boxWidths(sigma) {
  const ideal = Math.sqrt((12 * sigma * sigma) / 3 + 1);
  let lo = Math.floor(ideal);
  if (lo % 2 === 0) lo--;
  const up = lo + 2;
  const m = Math.round((12 * sigma * sigma - 3 * lo * lo - 12 * lo - 9) / (-4 * lo - 4));
  return [0, 1, 2].map((i) => (i < m ? lo : up));
}

// One box pass along rows (step 1) or columns (step w) of a plane; outside the plane the edge
// value repeats, or zero when `clear` (a shadow fades out into nothing).
function boxPass(src, dst, w, h, r, horizontal, clear) {
  const len = horizontal ? w : h;
  const lines = horizontal ? h : w;
  const step = horizontal ? 1 : w;
  const at = (line, i) => (horizontal ? line * w + i : i * w + line);
  for (let line = 0; line < lines; line++) {
    const base = at(line, 0);
    const value = (i) => (i < 0 ? (clear ? 0 : src[base]) : i >= len ? (clear ? 0 : src[base + (len - 1) * step]) : src[base + i * step]);
    let sum = 0;
    for (let i = -r - 1; i < r; i++) sum += value(i);
    for (let i = 0; i < len; i++) {
      sum += value(i + r) - value(i - r - 1);
      dst[base + i * step] = sum / (2 * r + 1);
    }
  }
}

function blurPlane(plane, w, h, sigma, clear) {
  let a = Float32Array.from(plane);
  let b = new Float32Array(a.length);
  for (const width of boxWidths(sigma)) {
    const r = (width - 1) / 2;
    boxPass(a, b, w, h, r, true, clear);
    boxPass(b, a, w, h, r, false, clear);
  }
  return a;
}

// CSS's blur(), then brightness() and saturate() in the order given, on an opaque picture.
function veiled(c, sigma, steps) {
  const { width: w, height: h, px } = c;
  const planes = [0, 1, 2].map((k) => blurPlane(Array.from({ length: w * h }, (_, i) => px[i * 4 + k]), w, h, sigma, false));
  const out = canvas(w, h);
  for (let i = 0; i < w * h; i++) {
    let rgb = planes.map((p) => p[i]);
    for (const [kind, v] of steps) {
      if (kind === 'brightness') rgb = rgb.map((x) => x * v);
      else {
        const [r, g, b] = rgb;
        rgb = [
          (0.213 + 0.787 * v) * r + (0.715 - 0.715 * v) * g + (0.072 - 0.072 * v) * b,
          (0.213 - 0.213 * v) * r + (0.715 + 0.285 * v) * g + (0.072 - 0.072 * v) * b,
          (0.213 - 0.213 * v) * r + (0.715 - 0.715 * v) * g + (0.072 + 0.928 * v) * b,
        ];
      }
    }
    out.set(i % w, Math.floor(i / w), [...rgb.map((x) => clamp(Math.round(x))), 255]);
  }
  return out;
}

// The window is laid out 1280 x 820; the 1920 x 1200 cavern covers it, so 4 CSS px of blur
// are this many of its pixels.
const CAVERN_BLUR = 4 / Math.max(1280 / 1920, 820 / 1200);

// The boot title's glow alone (CSS drop-shadow(0 0 28px #dd600355) of the title shown 620 wide),
// drawn at a quarter of the title's size: a blur that wide looks the same scaled up. The picture
// reaches GLOW_REACH CSS px beyond the title on every side.
export const GLOW_REACH = 84;
function titleGlow(t) {
  const DOWN = 4;
  const w = Math.floor(t.width / DOWN);
  const h = Math.floor(t.height / DOWN);
  const perCss = w / 620;
  const pad = Math.round(GLOW_REACH * perCss);
  const W = w + 2 * pad;
  const H = h + 2 * pad;
  const alpha = new Float32Array(W * H);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      let sum = 0;
      for (let j = 0; j < DOWN; j++) for (let i = 0; i < DOWN; i++) sum += t.px[((y * DOWN + j) * t.width + x * DOWN + i) * 4 + 3];
      alpha[(y + pad) * W + x + pad] = sum / (DOWN * DOWN);
    }
  }
  const glow = blurPlane(alpha, W, H, 28 * perCss, true);
  const [r, g, b] = hex('#dd6003');
  const c = canvas(W, H);
  for (let i = 0; i < W * H; i++) c.set(i % W, Math.floor(i / W), [r, g, b, clamp(Math.round((glow[i] * 0x55) / 255))]);
  return c;
}

// ---- the title logo --------------------------------------------------------------------------

function title() {
  const W = 1906;
  const H = 631;
  const c = canvas(W, H);
  const r = random(21);
  const BLOCK = 10;
  const slab = { x: 150, y: 60, w: 1600, h: 510 };
  // The glow first: orange, fading out with the distance to the slab.
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const dx = Math.max(slab.x - x, 0, x - (slab.x + slab.w));
      const dy = Math.max(slab.y - y, 0, y - (slab.y + slab.h));
      const d = Math.sqrt(dx * dx + dy * dy);
      if (d > 0 && d < 60) c.set(x, y, [241, 110, 15, Math.round(110 * (1 - d / 60) ** 2)]);
    }
  }
  // The stone slab, in blocks of uneven grey-brown, with a light top and dark bottom edge.
  for (let by = 0; by < slab.h / BLOCK; by++) {
    for (let bx = 0; bx < slab.w / BLOCK; bx++) {
      const v = 34 + Math.floor(r() * 14);
      let color = [v + 6, v + 2, v];
      if (by < 2) color = [v + 30, v + 26, v + 22];
      if (by >= slab.h / BLOCK - 2) color = [v - 18, v - 20, v - 20];
      if (bx < 2 || bx >= slab.w / BLOCK - 2) color = color.map((ch) => ch - 10);
      c.rect(slab.x + bx * BLOCK, slab.y + by * BLOCK, BLOCK, BLOCK, [...color, 255]);
    }
  }
  c.rect(slab.x - 6, slab.y - 6, slab.w + 12, 6, hex('#0b0a0f'));
  c.rect(slab.x - 6, slab.y + slab.h, slab.w + 12, 6, hex('#0b0a0f'));
  c.rect(slab.x - 6, slab.y, 6, slab.h, hex('#0b0a0f'));
  c.rect(slab.x + slab.w, slab.y, 6, slab.h, hex('#0b0a0f'));
  // Glowing cracks: short random walks of blocks.
  for (let k = 0; k < 9; k++) {
    let x = slab.x + 40 + Math.floor(r() * (slab.w - 80));
    let y = slab.y + 20 + Math.floor(r() * (slab.h - 40));
    for (let step = 0; step < 26; step++) {
      const gx = Math.floor((x - slab.x) / BLOCK) * BLOCK + slab.x;
      const gy = Math.floor((y - slab.y) / BLOCK) * BLOCK + slab.y;
      c.rect(gx, gy, BLOCK, BLOCK, step % 3 ? hex('#dd6003') : hex('#fbeb3c'));
      x += BLOCK * (r() < 0.5 ? 1 : -1);
      y += BLOCK * (r() < 0.6 ? 1 : -1) * (r() < 0.5 ? 1 : 0);
      x = clamp(x, slab.x + 20, slab.x + slab.w - 30);
      y = clamp(y, slab.y + 20, slab.y + slab.h - 30);
    }
  }
  // The name in bevelled gold block letters with a maroon outline and a hard shadow.
  const word = 'KARROWMERE';
  const P = 24;
  const width = word.length * 6 * P - P;
  const x0 = Math.round((W - width) / 2);
  const y0 = slab.y + 100;
  const cells = [];
  [...word].forEach((ch, i) => {
    glyph(ch).forEach((row, gy) =>
      [...row].forEach((bit, gx) => bit === '#' && cells.push([x0 + (i * 6 + gx) * P, y0 + gy * P])),
    );
  });
  const O = 8;
  for (const [x, y] of cells) c.rect(x - O + 10, y - O + 12, P + 2 * O, P + 2 * O, hex('#000000', 160));
  for (const [x, y] of cells) c.rect(x - O, y - O, P + 2 * O, P + 2 * O, hex('#380000'));
  // Bevels only on a letter's outer top and bottom edges, not between its cells.
  const filled = new Set(cells.map(([x, y]) => `${x},${y}`));
  for (const [x, y] of cells) {
    c.rect(x, y, P, P, hex('#f19a0f'));
    if (!filled.has(`${x},${y - P}`)) c.rect(x, y, P, 6, hex('#fef481'));
    if (!filled.has(`${x},${y + P}`)) c.rect(x, y + P - 6, P, 6, hex('#dd6003'));
  }
  // The tagline under the name.
  const tag = 'COMMAND · CONQUER · CLIMB';
  const T = 7;
  const tagWidth = [...tag].length * 6 * T - T;
  const tx = Math.round((W - tagWidth) / 2);
  const ty = y0 + 7 * P + 70;
  [...tag].forEach((ch, i) => {
    glyph(ch).forEach((row, gy) =>
      [...row].forEach((bit, gx) => {
        if (bit !== '#') return;
        c.rect(tx + (i * 6 + gx) * T + 3, ty + gy * T + 3, T, T, hex('#000000'));
        c.rect(tx + (i * 6 + gx) * T, ty + gy * T, T, T, hex('#fef481'));
      }),
    );
  });
  return c;
}

// ---- small pixel pictures --------------------------------------------------------------------

// Draws rows of palette letters, each cell `scale` pixels square.
function sprite(width, height, rows, palette, scale) {
  const c = canvas(width, height);
  rows.forEach((row, y) =>
    [...row].forEach((ch, x) => {
      if (ch !== '.' && palette[ch]) c.rect(x * scale, y * scale, scale, scale, palette[ch]);
    }),
  );
  return c;
}

function emblem() {
  // A gold shield with a sword, on dark stone.
  return sprite(96, 96, [
    '............',
    '.mmmmmmmmmm.',
    '.mggggggggm.',
    '.mgccwwccgm.',
    '.mgcowwocgm.',
    '.mgoowwoogm.',
    '.mgoowwoogm.',
    '.mmgowwogmm.',
    '..mgoyyogm..',
    '..mmgowgmm..',
    '...mmggmm...',
    '....mmmm....',
  ], {
    m: hex('#380000'), g: hex('#f19a0f'), c: hex('#fef481'), o: hex('#dd6003'), w: hex('#e7e9f5'),
    y: hex('#7a2c06'),
  }, 8);
}

function frame() {
  const rows = [];
  for (let y = 0; y < 11; y++) {
    let row = '';
    for (let x = 0; x < 11; x++) {
      const edge = x === 0 || y === 0 || x === 10 || y === 10;
      const ring = x === 1 || y === 1 || x === 9 || y === 9;
      row += edge ? 'k' : ring ? ((x + y) % 3 ? 'l' : 'm') : 'd';
    }
    rows.push(row);
  }
  rows[1] = 'klllllllllk';
  rows[9] = 'kmmmmmmmmmk';
  return sprite(88, 88, rows, { k: hex('#0b0a0f'), l: hex('#8a8a92'), m: hex('#5d5d66'), d: hex('#16151b') }, 8);
}

function swords() {
  return sprite(38, 38, [
    's.................s',
    '.sw.............ws.',
    '..sw...........ws..',
    '...sw.........ws...',
    '....sw.......ws....',
    '.....sw.....ws.....',
    '......sw...ws......',
    '.......sw.ws.......',
    '........sws........',
    '.......sw.ws.......',
    '......sw...ws......',
    '...g.sw.....ws.g...',
    '....gw.......wg....',
    '....hg.......gh....',
    '...h..g.....g..h...',
    '..h.............h..',
    '.p...............p.',
    'pp...............pp',
    '...................',
  ], { s: hex('#cfd3e8'), w: hex('#8a8fb3'), g: hex('#f19a0f'), h: hex('#7a2c06'), p: hex('#dd6003') }, 2);
}

const FACE = 8;
function villager() {
  return sprite(64, 64, [
    'hhhhhhhh',
    'hhhhhhhh',
    'ssssssss',
    'swgbbgws',
    'ssssnsss',
    'sssnnsss',
    'ssnnnnss',
    'ssssssss',
  ], { h: hex('#5a3b23'), s: hex('#b98a64'), w: hex('#f2f2f2'), g: hex('#3c8c3c'), b: hex('#4a2e1c'), n: hex('#a0714d') }, FACE);
}

function creeper() {
  return sprite(64, 64, [
    'ggGggggG',
    'gGggGggg',
    'gkkggkkg',
    'gkkGgkkg',
    'gggkkggG',
    'ggkkkkgg',
    'Ggkkkkgg',
    'ggkggkGg',
  ], { g: hex('#4caf3f'), G: hex('#6fd160'), k: hex('#10240c') }, FACE);
}

function grunt() {
  return sprite(64, 51, [
    'pppppppppppppppp',
    'pPPppppppppppPPp',
    'pppppppppppppppp',
    'ppwwkpppppppkwwp',
    'ppwwkpppppppkwwp',
    'pppppppppppppppp',
    'pppppnnnnnnppppp',
    'ppppnNnnnnNnpppp',
    'ppppnnnnnnnnpppp',
    'ptppppppppppptpp',
    'pTppppppppppppTp',
    'pppppppppppppppp',
    'pppppppppppppppp',
  ], {
    p: hex('#e39a8c'), P: hex('#c47a6c'), w: hex('#f2f2f2'), k: hex('#2a1a14'), n: hex('#f2b4a8'), N: hex('#6a3a30'),
    t: hex('#f2ead0'), T: hex('#d9cfae'),
  }, 4);
}

function chatGlyph() {
  // A speech bubble with two eyes: the sign of the community chat, drawn for this program.
  return sprite(16, 16, [
    '................',
    '................',
    '...wwwwwwwwww...',
    '..wwwwwwwwwwww..',
    '..wwwwwwwwwwww..',
    '..wwwkkwwkkwww..',
    '..wwwkkwwkkwww..',
    '..wwwwwwwwwwww..',
    '..wwwwwwwwwwww..',
    '...wwwwwwwwww...',
    '....www.........',
    '....ww..........',
    '....w...........',
    '................',
    '................',
    '................',
  ], { w: hex('#ffffff'), k: hex('#5865f2') }, 1);
}

// ---- writing -----------------------------------------------------------------------------------

function webp(pngBytes, target, args) {
  const dir = mkdtempSync(join(tmpdir(), 'kam-art-'));
  try {
    const src = join(dir, 'in.png');
    writeFileSync(src, pngBytes);
    execFileSync('cwebp', ['-quiet', '-metadata', 'none', ...args, src, '-o', target]);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export function build(target = out) {
  const assets = join(target, 'assets');
  const sounds = join(target, 'sounds');
  mkdirSync(assets, { recursive: true });
  mkdirSync(sounds, { recursive: true });
  const cave = cavern();
  webp(cave.png(), join(assets, 'hero-cavern.webp'), ['-q', '72', '-m', '6', '-sharp_yuv']);
  // The boot and sign-in backdrop, and the play screen's.
  webp(veiled(cave, CAVERN_BLUR, [['brightness', 0.62], ['saturate', 0.8]]).png(), join(assets, 'hero-cavern-veiled.webp'),
    ['-q', '72', '-m', '6', '-sharp_yuv']);
  webp(veiled(cave, CAVERN_BLUR, [['saturate', 0.85], ['brightness', 0.66]]).png(), join(assets, 'hero-cavern-play.webp'),
    ['-q', '72', '-m', '6', '-sharp_yuv']);
  webp(emblem().png(), join(assets, 'icon.webp'), ['-lossless', '-z', '9', '-exact']);
  const logo = title();
  const pngs = {
    'title.png': logo, 'title-glow.png': titleGlow(logo), 'icon_frame.png': frame(), 'crossed_swords.png': swords(), 'villager.png': villager(),
    'creeper.png': creeper(), 'grunt.png': grunt(), 'discord.png': chatGlyph(),
  };
  for (const [name, c] of Object.entries(pngs)) writeFileSync(join(assets, name), c.png());
  writeFileSync(join(sounds, 'match-found.wav'), chime());
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) build();
