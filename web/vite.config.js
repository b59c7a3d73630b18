import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';

const require = createRequire(import.meta.url);
const packageDir = (name) => dirname(require.resolve(`${name}/package.json`));

// The faces the page uses, each with the subsets it ships. Only WOFF2 files are embedded.
const FONTS = [
  { family: 'Archivo', weight: '400 600', pkg: '@fontsource-variable/archivo', css: 'wght.css',
    subsets: ['latin', 'latin-ext', 'vietnamese'] },
  { family: 'Pixelify Sans', weight: '700', pkg: '@fontsource/pixelify-sans', css: '700.css',
    subsets: ['latin', 'latin-ext', 'cyrillic'] },
  { family: 'Silkscreen', weight: '400', pkg: '@fontsource/silkscreen', css: '400.css',
    subsets: ['latin', 'latin-ext'] },
  { family: 'Silkscreen', weight: '700', pkg: '@fontsource/silkscreen', css: '700.css',
    subsets: ['latin', 'latin-ext'] },
];

// The icons the page uses as CSS masks, served from /assets/pixelarticons/.
export const ICONS = [
  'image', 'lock', 'trophy', 'copy', 'sword', 'map', 'heart', 'logout', 'sun', 'settings-cog',
  'globe', 'monitor', 'castle', 'folder', 'box', 'close', 'reload', 'eye', 'check', 'cpu',
  'user', 'crown',
];

// Reads the @font-face rules of a package stylesheet: subset, woff2 file and unicode range.
function fontFaces(pkg, css) {
  const dir = packageDir(pkg);
  const text = readFileSync(join(dir, css), 'utf8');
  const faces = [];
  for (const block of text.split('@font-face').slice(1)) {
    const file = /url\(\.\/files\/([^)]+\.woff2)\)/.exec(block)?.[1];
    const range = /unicode-range:\s*([^;]+);/.exec(block)?.[1];
    if (!file) continue;
    faces.push({ file, path: join(dir, 'files', file), range });
  }
  return faces;
}

// The Latin face of each font, the one every screen's text is drawn in.
function latinFace(font) {
  const name = /-latin-(wght|\d+)-normal\.woff2$/;
  return fontFaces(font.pkg, font.css).find((f) => name.test(f.file));
}

function fontsAndIcons() {
  return {
    name: 'kam-fonts-and-icons',
    // The font faces come first, ahead of the bundle and its stylesheet. The Latin faces are
    // fetched at once, so the first layout already has them: a face found only by that layout
    // arrives after the first paint, and each one lays out and paints the screen again.
    transformIndexHtml: {
      order: 'post',
      handler: (html) => {
        const preloads = [...new Set(FONTS.map((font) => latinFace(font)?.file).filter(Boolean))].map(
          (file) => `<link rel="preload" href="/fonts/${file}" as="font" type="font/woff2" crossorigin>`);
        return html.replace('<script type="module"',
          [...preloads, '<link rel="stylesheet" href="/fonts/fonts.css">', '<script type="module"'].join('\n    '));
      },
    },
    generateBundle() {
      const rules = [];
      const emitted = new Set();
      for (const font of FONTS) {
        for (const subset of font.subsets) {
          const name = new RegExp(`-${subset}-(wght|\\d+)-normal\\.woff2$`);
          const face = fontFaces(font.pkg, font.css).find((f) => name.test(f.file));
          if (!face) this.error(`${font.pkg}: no ${subset} face in ${font.css}`);
          if (!emitted.has(face.file)) {
            this.emitFile({ type: 'asset', fileName: `fonts/${face.file}`,
              source: readFileSync(face.path) });
            emitted.add(face.file);
          }
          rules.push(`@font-face {\n  font-family: '${font.family}';\n  font-style: normal;\n` +
            `  font-display: swap;\n  font-weight: ${font.weight};\n` +
            `  src: url(./${face.file}) format('woff2');\n` +
            (face.range ? `  unicode-range: ${face.range};\n` : '') + '}\n');
        }
      }
      this.emitFile({ type: 'asset', fileName: 'fonts/fonts.css', source: rules.join('\n') });
      const icons = packageDir('pixelarticons');
      for (const name of ICONS) {
        this.emitFile({ type: 'asset', fileName: `assets/pixelarticons/${name}.svg`,
          source: readFileSync(join(icons, 'svg', `${name}.svg`)) });
      }
      this.emitFile({ type: 'asset', fileName: 'assets/pixelarticons/LICENSE',
        source: readFileSync(join(icons, 'LICENSE')) });
    },
  };
}

const { version } = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8'));

// The project site's origin, the same setting the back end is built with (web/CMakeLists.txt).
const siteOrigin = process.env.KAM_SITE_ORIGIN || 'https://karrowmere.example';

export default defineConfig({
  define: { __APP_VERSION__: JSON.stringify(version), __SITE_ORIGIN__: JSON.stringify(siteOrigin) },
  // Components are tested as the browser runs them.
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
  plugins: [svelte(), fontsAndIcons()],
  build: {
    outDir: process.env.KAM_WEB_OUT || 'dist',
    emptyOutDir: true,
    // Everything is a file of its own: the page policy admits no inline script or data font.
    assetsInlineLimit: 0,
    modulePreload: false,
  },
  test: {
    include: ['tests/**/*.test.js'],
    // Holds every test's stand-in calls and events to the bridge's description.
    setupFiles: ['tests/support/bridge-setup.js'],
    // Store and helpers run in node; component tests ask for jsdom in their first line.
    environment: 'node',
    // A hang guard only: on a crowded two-core machine one screen in jsdom can take seconds.
    testTimeout: 60000,
  },
});
