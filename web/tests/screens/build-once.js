// Builds the page once for the whole run, into its own folder, unless told to use a build.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';

const web = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

export default function buildOnce() {
  const out = process.env.KAM_PAGE_DIST || join(web, '..', 'build', 'page-dist');
  process.env.KAM_PAGE_DIST = out;
  if (process.env.KAM_PAGE_PREBUILT && existsSync(join(out, 'index.html'))) return;
  execFileSync('npx', ['vite', 'build', '--logLevel', 'warn'], {
    cwd: web,
    stdio: 'inherit',
    env: { ...process.env, KAM_WEB_OUT: out },
  });
}
