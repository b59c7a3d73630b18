// What every screen spec needs: the built page served from a local port, the stand-in back end
// put in place of the window layer's transport, pictures under build/page-shots/, and the check
// that nothing lies outside the window.
import { test as base, expect } from '@playwright/test';
import { createServer } from 'node:http';
import { mkdirSync, readFileSync, existsSync } from 'node:fs';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { headPng } from './head.js';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..', '..');
const shots = process.env.KAM_PAGE_SHOTS || join(repo, 'build', 'page-shots');
const standInSource = browserSource(join(here, '..', 'support', 'standin.js'));

// The stand-in as one script: its JSON imports written in place as constants, no exports.
function browserSource(file) {
  const source = readFileSync(file, 'utf8')
    .replace(/^import (\w+) from '([^']+\.json)' with \{ type: 'json' \};$/gm,
      (_, name, path) => `const ${name} = ${readFileSync(join(dirname(file), path), 'utf8')};`)
    .replace(/^export /gm, '');
  if (/^import /m.test(source)) throw new Error(`${file}: the browser cannot run its imports`);
  return source;
}

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.webp': 'image/webp', '.woff2': 'font/woff2', '.wav': 'audio/wav', '.json': 'application/json',
};

function serve(root) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(root, path === '/' ? 'index.html' : path);
    if (!existsSync(file)) file = join(root, 'index.html');
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

// A head picture for every player, drawn here: the page loads heads from an outside service.
const HEAD = headPng();

export const test = base.extend({
  server: [
    async ({}, use) => {
      const server = await serve(process.env.KAM_PAGE_DIST);
      await use(`http://127.0.0.1:${server.address().port}`);
      server.close();
    },
    { scope: 'worker' },
  ],
  // open(options, storage): loads the page with a stand-in made from `options` (see
  // tests/support/standin.js) and local storage set from `storage` before the page starts.
  // `test.use({ avatars: 'down' })`: the avatar service cannot be reached.
  avatars: ['up', { option: true }],
  open: async ({ page, server, avatars }, use) => {
    await page.route('https://minotar.net/**', (route) =>
      avatars === 'down' ? route.abort('internetdisconnected') : route.fulfill({ body: HEAD, contentType: 'image/png' }));
    // `pausedAt`: the page clock starts held at that time and moves only by page.clock calls.
    await use(async (options = {}, storage = { 'kam.termsAccepted': '1' }, setup = '', pausedAt = undefined) => {
      await page.addInitScript(
        ({ source, options, storage, setup }) => {
          for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
          const make = new Function(`${source}\nreturn { createStandIn, httpStatus, deferred, PLAYER, OTHER_PLAYER };`)();
          window.__kam = make;
          window.__standin = make.createStandIn(options);
          if (setup) new Function('standIn', 'kit', setup)(window.__standin, make);
          window.__KAM_IPC__ = window.__standin;
        },
        { source: standInSource, options, storage, setup },
      );
      if (pausedAt === undefined) {
        await page.clock.install();
      } else {
        await page.clock.install({ time: pausedAt - 1000 });
        await page.clock.pauseAt(pausedAt);
      }
      await page.goto(server);
      await page.evaluate(() => document.fonts.ready);
    });
  },
  // shot(name): saves the picture and checks that every element lies inside 1280 x 820.
  shot: async ({ page }, use) => {
    await use(async (name) => {
      await page.evaluate(() => document.fonts.ready);
      // Entry animations end: every finite animation running now (and any one they start) has
      // finished. The page clock may be faked; animations run on the document timeline.
      await page.evaluate(async () => {
        const running = () =>
          document
            .getAnimations()
            .filter((a) => a.playState === 'running' && a.effect?.getComputedTiming().endTime !== Infinity);
        for (let left = running(); left.length > 0; left = running()) {
          await Promise.all(left.map((a) => a.finished.catch(() => {})));
        }
      });
      mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: join(shots, `${name}.png`) });
      const outside = await page.evaluate(() => {
        const bad = [];
        for (const el of document.querySelectorAll('body *')) {
          const r = el.getBoundingClientRect();
          if (r.width === 0 && r.height === 0) continue;
          const style = getComputedStyle(el);
          if (style.visibility === 'hidden' || style.display === 'none') continue;
          // Backdrops are drawn larger than the window on purpose and clipped by it.
          if (el.closest('.backdrop')) continue;
          if (r.left < -0.5 || r.top < -0.5 || r.right > 1280.5 || r.bottom > 820.5) {
            bad.push(`${el.tagName.toLowerCase()}.${[...el.classList].join('.')} ${Math.round(r.left)},${Math.round(r.top)},${Math.round(r.right)},${Math.round(r.bottom)}`);
          }
        }
        return bad;
      });
      expect(outside, `elements outside the window in ${name}`).toEqual([]);
    });
  },
});

export { expect };
