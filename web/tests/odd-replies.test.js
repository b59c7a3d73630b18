// Site replies with values of the wrong type: every rule that reads them gives its fallback,
// and no view value throws or shows "[object Object]".
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { averageRating, cardAction, headerCounts, teams } from '../src/lib/live-rules.js';
import { browserRow, currentMap, fittingMaps, fittingModes, room, successor } from '../src/lib/lobby-rules.js';
import { candidates, seats } from '../src/lib/match-rules.js';
import { noteRows } from '../src/lib/notes.js';
import { ownRow } from '../src/lib/profile-rules.js';
import { chooseRegion, regionList } from '../src/lib/regions.js';
import {
  s, frameView, poll, liveView, ladderView, mapName, matchView, playView, regionLabel,
} from '../src/lib/store/index.svelte.js';
import { T0, appStore, countChimes } from './support/match.js';

// Values a site could send in place of a list, a count or a text.
const ODD = ['not-a-list', 42, true, {}, { length: 2 }, null, undefined, [null, 'x', 7, []]];

describe('rules over odd values', () => {
  it.each(ODD.map((v) => [v]))('live players %j', (players) => {
    expect(teams(players)).toEqual([[], []]);
    expect(averageRating(players)).toBeNull();
  });

  it.each([
    ['live list not a list', 'x', { n: 0, watching: 0 }],
    ['live list an object', { a: { spectators: 3 } }, { n: 0, watching: 0 }],
    ['entries that are no matches', [null, 'm', 4], { n: 0, watching: 0 }],
    ['spectators of the wrong type', [{ spectators: {} }, { spectators: '3' }, { spectators: 2 }], { n: 3, watching: 2 }],
  ])('live header: %s', (_, live, counts) => {
    expect(headerCounts(live)).toEqual(counts);
  });

  it.each([
    [{ spectators: 5, maxSpectators: {} }, 'watch'],
    [{ spectators: 5, maxSpectators: '3' }, 'watch'],
    [{ spectators: {}, maxSpectators: 0 }, 'full'],
    [{ spectators: 2, maxSpectators: 2 }, 'full'],
  ])('live footer of %j is %s', (match, action) => {
    expect(cardAction(match)).toBe(action);
  });

  it('ratings only from numbers', () => {
    expect(averageRating([{ points: '1000' }, { points: true }, { points: [] }, { points: 900 }])).toBe(900);
  });

  it.each(ODD.map((v) => [v]))('lobby members, maps and modes %j', (v) => {
    const r = room({ id: 'l', size: 2, members: v, hostUuid: 'u1', map: 'a' }, { uuid: 'u1', maps: v });
    expect(r.seated).toEqual([]);
    expect(r.rows.map((row) => row.kind)).toEqual(['bot', 'bot']);
    expect(r.hostName).toBe('');
    expect(currentMap({ map: 'a' }, v)).toBeNull();
    expect(fittingMaps(v, 2)).toEqual([]);
    expect(fittingModes({ modes: v }, 2)).toEqual([]);
    expect(successor({ members: v }, 'u1')).toBeNull();
  });

  it('lobby rows: names as texts, a capacity no room can show is bounded', () => {
    const r = room({ size: 2, capacity: 1e9, members: [null, { uuid: 'u2', name: { n: 1 }, team: 0 }, { uuid: 'u3', name: 'Ann', team: 0 }] }, { uuid: 'u1' });
    expect(r.rows.filter((row) => row.kind === 'member').map((row) => row.name)).toEqual(['', 'Ann']);
    expect([r.capacity, r.rows.length]).toEqual([16, 16]);
    expect(browserRow({ host: { n: 1 }, players: 1, size: 2 }, 'server').host).toBe('');
    expect(browserRow({ hostName: 7 }, 'p2p').host).toBe('7');
  });

  it.each(ODD.map((v) => [v]))('vote candidates, regions and notes %j', (v) => {
    expect(candidates({ candidates: v })).toEqual([]);
    expect(regionList(v)).toEqual([]);
    expect(chooseRegion(v, {}, '', '')).toBeNull();
    expect(noteRows(v)).toEqual([]);
  });

  it.each([
    [{ version: { v: 1 } }, ''],
    [{ version: 93 }, '93'],
    [{ version: 'v0.9.3' }, 'V0.9.3'],
  ])('note version of %j reads %j', (note, version) => {
    expect(noteRows([note])[0].version).toBe(version);
  });

  it.each([
    [{ players: 1e9 }, 16],
    [{ players: 2.5 }, 2],
    [{ players: 0.5 }, 2],
    [{ players: '4' }, 2],
  ])('offer seats of %j: %i marks', (offer, n) => {
    expect(seats(offer)).toBe(n);
  });

  it('a ladder place that is no number or text shows none', () => {
    expect(ownRow([{ uuid: 'u1', position: { p: 1 } }], { uuid: 'u1' }, null).position).toBeNull();
    expect(ownRow([{ uuid: 'u1', position: 3 }], { uuid: 'u1' }, null).position).toBe(3);
  });
});

describe('views over odd replies', () => {
  let site;
  beforeEach(() => {
    countChimes();
    ({ site } = appStore());
  });
  afterEach(() => {
    vi.useRealTimers();
    delete globalThis.Audio;
  });

  it.each([
    ['counts sent as objects', { online: {}, inQueue: { n: 6 } }, '— PLAYERS ONLINE', '— IN QUEUE'],
    ['counts sent as texts', { online: '128', inQueue: 'six' }, '— PLAYERS ONLINE', '— IN QUEUE'],
    ['counts missing', {}, '— PLAYERS ONLINE', '— IN QUEUE'],
    ['counts as numbers', { online: 1, inQueue: 0 }, '1 PLAYER ONLINE', '0 IN QUEUE'],
  ])('rank bar: %s', (_, stats, online, inQueue) => {
    s.stats = stats;
    expect([playView.rank.online, playView.rank.inQueue]).toEqual([online, inQueue]);
  });

  it('the rank name and region names of the wrong type', () => {
    s.player = { ...s.player, rank: { r: 1 } };
    s.regions = [{ code: 'eu', name: { n: 1 }, pingHost: 'x' }, { code: 'na', name: 7, pingHost: 'y' }];
    expect(playView.rank.rank).toBe('UNRANKED');
    expect(playView.region.rows.map((r) => r.name)).toEqual(['eu', '7']);
    expect(regionLabel('eu')).toBe('EU');
    expect(regionLabel({})).toBe('');
  });

  it('map names of the wrong type read as the folder', () => {
    s.maps = [{ folder: 'a', name: 7 }, { folder: 'b', name: { n: 1 } }];
    expect([mapName('a'), mapName('b'), mapName({ f: 1 }), mapName(['a'])]).toEqual(['7', 'b', '', '']);
  });

  it('the live tab over a reply with odd members draws its cards', () => {
    s.live = [
      { matchId: 'a', map: { m: 1 }, region: { r: 1 }, players: 'not-a-list', spectators: {}, maxSpectators: {} },
      null,
      'x',
      { matchId: 'b', map: 'ashen_pass', region: 'eu', players: [null, { name: { n: 1 }, team: 1 }, { name: 'Bo', team: 2 }], spectators: 2, maxSpectators: 4 },
    ];
    expect(liveView.counts).toEqual({ n: 2, watching: 2 });
    const cards = liveView.cards.map((c) => [c.map, c.region, c.left.map((p) => p.name), c.right.map((p) => p.name), c.watching]);
    expect(cards).toEqual([
      ['', '', [], [], '0 WATCHING'],
      ['ASHEN PASS', 'EU', [''], ['Bo'], '2 WATCHING / 4'],
    ]);
  });

  it('overlays over odd offer and match members', () => {
    s.status = {
      offer: { id: 'o1', now: new Date(T0).toISOString(), phase: 'vote', voteEndsAt: new Date(T0 + 9000).toISOString(),
        candidates: [null, 'x', { folder: 5 }, { folder: 'ashen_pass', name: { n: 1 } }], mapVotes: 'none' },
    };
    // the first three as sent; of those only the records are drawn
    expect(matchView.vote.maps.map((m) => m.name)).toEqual(['5']);
    s.status = { match: { matchId: 'm1', state: 'READY', map: 'ashen_pass', players: [{ name: { n: 1 }, team: 1 }, 'x', null] } };
    const text = JSON.stringify(matchView.starting);
    expect(text).not.toMatch(/object Object/i);
  });

  it('a punishment whose type and reason are no texts', () => {
    s.status = { punishment: { type: { t: 1 }, reason: { r: 1 } } };
    expect([frameView.banner.title, frameView.banner.body]).toEqual(['', 'No reason given.']);
  });

  it('an offer of absurdly many seats draws a bounded row of marks', () => {
    s.status = { offer: { id: 'o1', now: new Date(T0).toISOString(), expiresAt: new Date(T0 + 9000).toISOString(), players: 100000 } };
    expect(matchView.found.pips).toHaveLength(16);
  });

  it('the starting overlay, all steps on, over a match whose instance is no text', async () => {
    site.match({ matchId: 'm1', state: 'READY', role: 'player', connected: false, map: 'ashen_pass', mode: '1v1',
      region: 'eu', instance: { i: 1 }, players: [{ name: 'Steve_Builder', team: 1 }] });
    await poll();
    for (let i = 0; i < 20; i++) await Promise.resolve();
    vi.setSystemTime(T0 + 7000);
    s.now = T0 + 7000;
    const server = matchView.starting.rows.flat().find((r) => r.id === 'server');
    expect(server.state).toBe('done');
    expect(server.detail).toBe(' reserved for your match');
    expect(JSON.stringify(matchView.starting)).not.toMatch(/object Object/i);
  });

  it('ladder places of the wrong type', () => {
    s.board = [{ uuid: 'u', name: 'Ann', position: { p: 1 } }];
    expect(ladderView.rows[0].rank).toBe('#');
  });
});
