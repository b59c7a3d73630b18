// @vitest-environment jsdom
// Every endless animation moves in steps, and none moves while the window is out of sight.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { followVisibility } from '../src/lib/visibility.js';
import { nextTurn, pulseLevel, startPulse } from '../src/lib/pulse.js';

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

  it.each([
    // time, period, next turn: levels turn every period / 6, a twelfth into the period
    [0, 2000, 2000 / 12],
    [2000 / 12, 2000, 2000 / 12 + 2000 / 6],
    [1000, 2000, 1000 + 2000 / 12],
    [1990, 2000, 2000 + 2000 / 12],
    [0, 1400, 1400 / 12],
    [-50, 2000, 2000 / 12],
  ])('after %i ms of a %i ms pulse the level turns at %f', (time, period, turn) => {
    expect(nextTurn(time, period)).toBeCloseTo(turn, 5);
    // Nothing turns between: the level just before the turn is the one at the start.
    expect(pulseLevel(turn - 1, period)).toBe(pulseLevel(time + 0.001, period));
    expect(pulseLevel(turn + 1, period)).not.toBe(pulseLevel(turn - 1, period));
  });

  const setUp = (html) => {
    let state = 'visible';
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
    document.body.innerHTML = html;
    const writes = [];
    const seen = new MutationObserver((list) => writes.push(...list));
    seen.observe(document.documentElement, { subtree: true, attributes: true });
    vi.useFakeTimers();
    const looks = { count: 0 };
    const stop = startPulse(document, () => (looks.count++, Date.now()));
    const turn = (to) => {
      state = to;
      document.dispatchEvent(new Event('visibilitychange'));
    };
    const settle = () => {
      vi.useRealTimers();
      return new Promise((r) => setTimeout(r, 0)).then(() => writes.splice(0).map((m) => m.target.className));
    };
    return { stop, turn, settle, looks };
  };

  it('moves only the pulsing elements, only while the window is in sight, only when a level changes', async () => {
    vi.setSystemTime(0);
    const { stop, turn, settle } = setUp('<span class="dot pulse-2000"></span><span class="other"></span>');
    const dot = document.querySelector('.dot');
    try {
      expect(dot.style.opacity).toBe('0.5');
      vi.advanceTimersByTime(1000);
      expect(dot.style.opacity).toBe('1');
      turn('hidden');
      vi.advanceTimersByTime(1000);
      expect(dot.style.opacity).toBe('1');
      expect(vi.getTimerCount()).toBe(0); // nothing wakes while hidden
      // The level changes up to the middle of the period, on the dot alone; nothing on the
      // root or the other element, and no write of a level already shown.
      expect(await settle()).toEqual(Array(4).fill('dot pulse-2000'));
      vi.useFakeTimers();
      vi.setSystemTime(2000);
      turn('visible'); // back at once, at the level of the moment
      expect(dot.style.opacity).toBe('0.5');
    } finally {
      stop();
      vi.useRealTimers();
    }
  });

  it('wakes once a level turn and writes only the turns', async () => {
    vi.setSystemTime(0);
    const { stop, settle, looks } = setUp('<span class="dot pulse-2000"></span>');
    try {
      vi.advanceTimersByTime(4000);
      // Two periods of six turns each, and no wake between turns.
      expect(looks.count - 1).toBe(12);
      expect(await settle()).toEqual(Array(1 + 12).fill('dot pulse-2000'));
    } finally {
      stop();
      vi.useRealTimers();
    }
  });
});
