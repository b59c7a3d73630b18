import { describe, expect, it } from 'vitest';
import {
  averageRating, cardAction, headerCounts, ownMatchTime, runningTime, teams,
} from '../src/lib/live-rules.js';

describe('live card footer', () => {
  it.each([
    ['ranked, few watching', { ranked: true, spectators: 0, maxSpectators: 5 }, 'none'],
    ['ranked and full', { ranked: true, spectators: 5, maxSpectators: 5 }, 'none'],
    ['no limit', { ranked: false, spectators: 40, maxSpectators: null }, 'watch'],
    ['limit absent', { spectators: 40 }, 'watch'],
    ['3 of 3', { ranked: false, spectators: 3, maxSpectators: 3 }, 'full'],
    ['2 of 3', { ranked: false, spectators: 2, maxSpectators: 3 }, 'watch'],
    ['limit 0', { ranked: false, spectators: 0, maxSpectators: 0 }, 'full'],
  ])('%s', (_, match, action) => {
    expect(cardAction(match)).toBe(action);
  });
});

describe('live card figures', () => {
  it.each([
    [[{ points: 1000 }, { points: 1003 }], 1002],
    [[{ points: null }, { points: 900 }], 900],
    [[{ points: null }, {}], null],
    [[], null],
  ])('the rating of %j is %j', (players, avg) => {
    expect(averageRating(players)).toBe(avg);
  });

  const now = Date.parse('2030-01-01T00:10:00Z');
  it.each([
    ['2030-01-01T00:05:30Z', '4:30'],
    [undefined, '0:00'],
    ['garbage', '0:00'],
    ['2030-01-01T00:11:00Z', '0:00'],
  ])('running since %s reads %s', (startedAt, text) => {
    expect(runningTime(startedAt, now)).toBe(text);
  });

  it('teams: the first player\'s team on the left', () => {
    const [left, right] = teams([{ name: 'a', team: 2 }, { name: 'b', team: 1 }, { name: 'c', team: 2 }]);
    expect(left.map((p) => p.name)).toEqual(['a', 'c']);
    expect(right.map((p) => p.name)).toEqual(['b']);
    expect(teams(undefined)).toEqual([[], []]);
  });

  it('header counts', () => {
    expect(headerCounts([])).toEqual({ n: 0, watching: 0 });
    expect(headerCounts([{ spectators: 2 }, { spectators: 3 }, {}])).toEqual({ n: 3, watching: 5 });
  });

  it('the own match reads STARTING until the in-game view applies', () => {
    const m = { startedAt: '2030-01-01T00:09:00Z' };
    expect(ownMatchTime(m, false, now)).toBeNull();
    expect(ownMatchTime({}, true, now)).toBeNull();
    expect(ownMatchTime(m, true, now)).toBe('1:00');
  });
});
