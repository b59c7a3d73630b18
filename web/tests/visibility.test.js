// @vitest-environment jsdom
// Every endless animation moves in steps, and none moves while the window is out of sight.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { followVisibility } from '../src/lib/visibility.js';
import { pulseLevel, startPulse } from '../src/lib/pulse.js';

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
  it('every stylesheet one moves in steps, at most a few a second', () => {
    const smooth = [];
    for (const file of files(src).filter((f) => /\.(css|svelte)$/.test(f))) {
      for (const [rule] of readFileSync(file, 'utf8').matchAll(/animation:[^;]*infinite[^;]*;/g)) {
        const seconds = Number(/(\d*\.?\d+)s/.exec(rule)[1]);
        // A step-end blink changes twice a period.
        const changes = /step-end|steps\(1\)/.test(rule) ? 2 / seconds : Infinity;
        if (!(changes <= 5)) smooth.push(`${file}: ${rule}`);
      }
    }
    expect(smooth).toEqual([]);
  });
});

describe('the pulse', () => {
  it.each([
    // time, period, level: 0.5 at both ends, 1 in the middle, four levels a half
    [0, 2000, 0.5],
    [1000, 2000, 1],
    [2000, 2000, 0.5],
    [500, 2000, 0.5 + 0.5 * (2 / 3)],
    [1500, 2000, 0.5 + 0.5 * (2 / 3)],
    [350, 1400, 0.5 + 0.5 * (2 / 3)],
    [-100, 2000, 0.5],
  ])('at %i ms of a %i ms pulse: %f', (time, period, level) => {
    expect(pulseLevel(time, period)).toBeCloseTo(level, 5);
  });

  it('moves only the pulsing elements, only while the window is in sight, only when a level changes', () => {
    let now = 0;
    let state = 'visible';
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
    document.body.innerHTML = '<span class="dot pulse-2000"></span><span class="other"></span>';
    const dot = document.querySelector('.dot');
    const writes = [];
    new MutationObserver((list) => writes.push(...list)).observe(document.documentElement,
      { subtree: true, attributes: true });
    vi.useFakeTimers();
    const stop = startPulse(document, 250, () => now);
    const flush = () => new Promise((r) => setTimeout(r, 0));
    try {
      expect(dot.style.opacity).toBe('0.5');
      now = 100;
      vi.advanceTimersByTime(250); // no level moved
      now = 1000;
      vi.advanceTimersByTime(250);
      expect(dot.style.opacity).toBe('1');
      state = 'hidden';
      now = 1500;
      vi.advanceTimersByTime(1000);
      expect(dot.style.opacity).toBe('1');
      vi.useRealTimers();
      return flush().then(() => {
        // The two level changes, on the dot alone; nothing on the root or the other element.
        expect(writes.map((m) => m.target.className)).toEqual(['dot pulse-2000', 'dot pulse-2000']);
      });
    } finally {
      stop();
      vi.useRealTimers();
    }
  });
});
