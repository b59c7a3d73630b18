// @vitest-environment jsdom
// Every endless animation moves in steps, and none moves while the window is out of sight.
import { afterEach, describe, expect, it } from 'vitest';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { followVisibility } from '../src/lib/visibility.js';

const src = join(import.meta.dirname, '..', 'src');
const files = (dir) => readdirSync(dir).flatMap((n) => (statSync(join(dir, n)).isDirectory() ? files(join(dir, n)) : [join(dir, n)]));

describe('the window out of sight', () => {
  let stop = () => {};
  let state = 'visible';
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
  const turn = (to) => {
    state = to;
    document.dispatchEvent(new Event('visibilitychange'));
  };
  afterEach(() => {
    stop();
    state = 'visible';
    document.documentElement.removeAttribute('data-hidden');
  });

  it('marks the document while hidden and unmarks it when shown again', () => {
    state = 'hidden';
    stop = followVisibility();
    expect(document.documentElement.hasAttribute('data-hidden')).toBe(true);
    turn('visible');
    expect(document.documentElement.hasAttribute('data-hidden')).toBe(false);
    turn('hidden');
    expect(document.documentElement.hasAttribute('data-hidden')).toBe(true);
  });

  it('the stylesheet holds every animation still under the mark', () => {
    const css = readFileSync(join(src, 'styles', 'animations.css'), 'utf8');
    expect(css).toMatch(/:root\[data-hidden\] \*[^{]*\{\s*animation-play-state: paused !important;/);
  });
});

describe('endless animations', () => {
  it('every one moves in steps, at most a few a second', () => {
    const css = readFileSync(join(src, 'styles', 'animations.css'), 'utf8');
    const pulse = /--pulse-steps: steps\((\d+), jump-none\)/.exec(css);
    expect(pulse).not.toBeNull();
    const smooth = [];
    for (const file of files(src).filter((f) => /\.(css|svelte)$/.test(f))) {
      for (const [rule] of readFileSync(file, 'utf8').matchAll(/animation:[^;]*infinite[^;]*;/g)) {
        const seconds = Number(/(\d*\.?\d+)s/.exec(rule)[1]);
        // kam-pulse has two halves; each has `steps` levels, one change per level.
        const changes = rule.includes('var(--pulse-steps)') ? (2 * (Number(pulse[1]) - 1)) / seconds
          : /step-end|steps\(1\)/.test(rule) ? 2 / seconds : Infinity;
        if (!(changes <= 5)) smooth.push(`${file}: ${rule}`);
      }
    }
    expect(smooth).toEqual([]);
  });
});
