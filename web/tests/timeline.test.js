import { describe, expect, test } from 'vitest';
import { timeline, stepState, barFraction, overallPercent, inGame } from '../src/lib/timeline.js';

const ends = (tl) => Object.fromEntries(Object.entries(tl).map(([k, v]) => [k, v.end]));

describe('match-start timeline', () => {
  test.each([
    // host known at the first poll, quick check answered at 3 s: files end at 1.6 + 1.5 s
    ['host at once, check at 3 s', { at: 0, readyAt: 0, filesAt: 3000 }, 10000,
      { lock: 700, server: 1600, map: 3100, files: 3100, ready: 4100, launch: null }],
    ['host at once, check at 5 s', { at: 0, readyAt: 0, filesAt: 5000 }, 10000,
      { lock: 700, server: 1600, map: 3100, files: 5000, ready: 6000, launch: null }],
    ['host late at 8 s', { at: 0, readyAt: 8000, filesAt: 2000 }, 10000,
      { lock: 700, server: 1600, map: 8000, files: 3100, ready: 9000, launch: null }],
    ['game started at 5 s', { at: 0, readyAt: 0, filesAt: 0, gameAt: 5000 }, 10000,
      { lock: 700, server: 1600, map: 3100, files: 3100, ready: 4100, launch: 5300 }],
    ['ends after now do not count', { at: 0, readyAt: 0, filesAt: 0 }, 1000,
      { lock: 700, server: null, map: null, files: null, ready: null, launch: null }],
  ])('%s', (_, run, now, want) => {
    expect(ends(timeline(run, now))).toEqual(want);
  });

  test('no run: a record starting now keeps its first step active', () => {
    const tl = timeline(null, 5000);
    expect(stepState(tl.lock)).toBe('active');
    expect(stepState(tl.server)).toBe('pending');
  });

  test.each([
    [1600, 0],
    [1600 + 30000, 0.5],
    [1600 + 55200, 0.92],
    [1600 + 200000, 0.92],
  ])('map bar without host at %i ms is %f', (now, frac) => {
    const tl = timeline({ at: 0, filesAt: 100 }, now);
    expect(barFraction('map', tl.map, now, null)).toBeCloseTo(frac, 6);
  });

  test('files bar follows the progress of the preparation while active', () => {
    const tl = timeline({ at: 0 }, 2000);
    expect(barFraction('files', tl.files, 2000, { done: 3, total: 12 })).toBe(0.25);
    expect(barFraction('files', tl.files, 2000, { done: 3, total: 0 })).toBe(0);
    expect(barFraction('files', tl.files, 2000, null)).toBe(0);
  });

  test.each([
    ['start', { at: 0 }, 0, 0],
    ['everything done', { at: 0, readyAt: 0, filesAt: 0, gameAt: 0 }, 60000, 100],
    // lock done (1) + server active 450/1500 * .9 -> (1 + .27) / 6
    ['half way into the server step', { at: 0 }, 1150, 21],
  ])('overall progress: %s', (_, run, now, pct) => {
    expect(overallPercent(timeline(run, now), now, null)).toBe(pct);
  });

  test.each([
    ['connected, 601 ms after the last step', { connectedAt: 4000 }, 5901, true, true],
    ['exactly 600 ms after', { connectedAt: 4000 }, 5900, true, false],
    ['never connected', {}, 60000, true, false],
    ['game not running', { connectedAt: 4000 }, 60000, false, false],
  ])('in game: %s', (_, extra, now, running, want) => {
    const run = { at: 0, readyAt: 0, filesAt: 0, gameAt: 5000, ...extra }; // launch ends at 5300
    expect(inGame(run, now, running)).toBe(want);
  });
});
