import { describe, expect, test } from 'vitest';
import {
  timeLeft, seconds, urgent, acceptPercent, votePercent, seats, acceptedCount, voteSpanOf,
  effectiveVote, adjustedCount, voteStatus, candidates, stopCheck,
} from '../src/lib/match-rules.js';

describe('accept and vote counters', () => {
  const serverNow = Date.parse('2025-05-01T12:00:00Z');
  test.each([
    // the page clock 10 s behind the server: skew +10000
    ['4.2 s left by the server clock', serverNow + 4200, serverNow - 10000, 10000, 4200, '5', true],
    ['past the end stops at zero', serverNow - 1000, serverNow, 0, 0, '0', true],
    ['missing end: no time left', undefined, serverNow, 0, 0, '0', true],
    ['unreadable end: no time left', 'soon', serverNow, 0, 0, '0', true],
    ['ten seconds', serverNow + 10000, serverNow, 0, 10000, '10', false],
  ])('%s', (_, until, now, skew, left, secs, red) => {
    const ms = timeLeft(until && typeof until === 'number' ? new Date(until).toISOString() : until, now, skew);
    expect(ms).toBe(left);
    expect(String(seconds(ms))).toBe(secs);
    expect(urgent(ms)).toBe(red);
  });

  test('the accept bar is time left of 15 s, not capped; the vote bar never exceeds 100 %', () => {
    expect([acceptPercent(7500), acceptPercent(20000), acceptPercent(0)]).toEqual([50, (20000 / 15000) * 100, 0]);
    expect(votePercent(20000, 15000)).toBe(100);
    expect(votePercent(7500, 15000)).toBe(50);
    expect(votePercent(5, 0)).toBe(0);
  });

  test.each([
    [{ players: 4, acceptedCount: 1 }, 4, 1],
    [{ accepted: true }, 2, 1],
    [{ players: 0 }, 2, 0],
  ])('seats and accepted of %o', (offer, n, acc) => {
    expect(seats(offer)).toBe(n);
    expect(acceptedCount(offer)).toBe(acc);
  });

  test.each([
    [{ now: '2025-05-01T12:00:00Z', voteEndsAt: '2025-05-01T12:00:20Z' }, 20000],
    [{ now: '2025-05-01T12:00:00Z' }, 15000],
    [{ now: '2025-05-01T12:00:00Z', voteEndsAt: '2025-05-01T12:00:00Z' }, 15000],
  ])('vote span of %o', (offer, span) => {
    expect(voteSpanOf(offer)).toBe(span);
  });
});

describe('vote counts before the server answers', () => {
  const offer = {
    id: 'o1', myVote: { map: 'a' }, mapVotes: { a: 2, b: 1 }, fogVotes: { on: 0, off: 1 },
    voted: 3, total: 4, candidates: [1, 2, 3, 4, 5].map((i) => ({ folder: `m${i}` })),
  };
  test.each([
    ['no local vote: server counts', null, { a: 2, b: 1 }],
    ['local vote for B moves one from A to B', { id: 'o1', v: { map: 'b' } }, { a: 1, b: 2 }],
    ['a local vote of another offer is ignored', { id: 'o0', v: { map: 'b' } }, { a: 2, b: 1 }],
  ])('%s', (_, local, want) => {
    expect({
      a: adjustedCount(offer.mapVotes.a, 'map', 'a', offer, local),
      b: adjustedCount(offer.mapVotes.b, 'map', 'b', offer, local),
    }).toEqual(want);
    // the player is counted once, whatever was chosen here
    expect(voteStatus(offer, local).voted).toBe(3);
  });

  test('a first vote counts the player once, and fog false is a choice', () => {
    const fresh = { id: 'o2', voted: 1, players: 2, fogVotes: { on: 0, off: 0 } };
    expect(voteStatus(fresh, null)).toEqual({ voted: 1, total: 2, wait: 'mapFog' });
    expect(voteStatus(fresh, { id: 'o2', v: { map: 'x' } })).toEqual({ voted: 2, total: 2, wait: 'mapFog' });
    expect(voteStatus(fresh, { id: 'o2', v: { map: 'x', fog: false } }).wait).toBe('others');
    expect(adjustedCount(0, 'fog', false, fresh, { id: 'o2', v: { fog: false } })).toBe(1);
    expect(adjustedCount(0, 'fog', true, fresh, { id: 'o2', v: { fog: false } })).toBe(0);
  });

  test('without fog votes: PICK A MAP until a map is chosen', () => {
    const noFog = { id: 'o3', voted: 0, total: 2 };
    expect(voteStatus(noFog, null).wait).toBe('map');
    expect(voteStatus(noFog, { id: 'o3', v: { map: 'x' } }).wait).toBe('others');
  });

  test('the effective choice overlays the server record member by member', () => {
    expect(effectiveVote(offer, { id: 'o1', v: { fog: true } })).toEqual({ map: 'a', fog: true });
  });

  test('only the first three candidates, as the site sent them: a repeated folder stays', () => {
    expect(candidates(offer).map((c) => c.folder)).toEqual(['m1', 'm2', 'm3']);
    const repeated = { candidates: ['m1', 'm1', 'm2', 'm3'].map((folder) => ({ folder })) };
    expect(candidates(repeated).map((c) => c.folder)).toEqual(['m1', 'm1', 'm2']);
  });
});

describe('stop rules', () => {
  const match = (connected, matchId = 'm1') => ({ matchId, connected });
  // Each row: polls as [time, match or null]; want: time of the first stop, or null.
  test.each([
    ['disconnected over four polls', [[0, match(true)], [2000, match(false)], [4000, match(false)],
      [6000, match(false)], [8000, match(false)]], 8000],
    ['disconnected twice then back stops nothing', [[0, match(true)], [2000, match(false)],
      [4000, match(false)], [6000, match(true)], [8000, match(false)], [10000, match(false)]], null],
    ['gone 130 s', [[0, match(true)], [2000, null], [130000, null], [132000, null]], 132000],
    ['gone, back and gone again counts from the first time', [[0, match(true)], [2000, null],
      [60000, match(true)], [62000, null], [132000, null]], 132000],
    ['another match counts as gone', [[0, match(true)], [2000, match(true, 'm2')], [132000, null]], 132000],
  ])('%s', (_, polls, want) => {
    let run = { matchId: 'm1', lostAt: null, overAt: null };
    let stopped = null;
    for (const [now, m] of polls) {
      if (m?.matchId === 'm1' && m.connected && run.connectedAt == null) run.connectedAt = now;
      const r = stopCheck(run, m, now);
      run = { ...run, lostAt: r.lostAt, overAt: r.overAt };
      if (r.stop && stopped === null) stopped = now;
    }
    expect(stopped).toBe(want);
  });

  test('a game that never connected is stopped by neither rule and gets no marks', () => {
    const run = { matchId: 'm1', lostAt: null, overAt: null };
    expect(stopCheck(run, match(false), 200000)).toEqual({ lostAt: null, overAt: null, stop: false });
    expect(stopCheck({ ...run, overAt: 1000 }, null, 131000)).toEqual({ lostAt: null, overAt: 1000, stop: false });
  });
});
