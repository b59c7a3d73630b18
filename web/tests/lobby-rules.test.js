import { describe, expect, it } from 'vitest';
import {
  browserRow, cleanCode, codeKind, codeTarget, countdown, countdownText,
  pickerPress, room,
  sizeButton, sizeChange, successor,
} from '../src/lib/lobby-rules.js';

const ME = 'u-me';
const MAPS = [
  { folder: 'duel', name: 'Duel Creek', modes: ['1v1'] },
  { folder: 'twin', name: 'Twin Peaks', modes: ['1v1', '2v2'] },
  { folder: 'quad', name: 'Quad Fort', modes: ['2v2', 'ffa_4'] },
  { folder: 'big', name: 'Big Valley', modes: ['4v4'] },
];
const member = (uuid, extra = {}) => ({ uuid, name: uuid.toUpperCase(), team: 0, ready: false, ...extra });
const lobbyOf = (extra = {}) => ({
  id: 'L1', code: 'ABC123', hostUuid: ME, size: 4, map: null, mode: '2v2',
  members: [member(ME)], ...extra,
});

describe('code field', () => {
  it.each([
    ['abc123', 'ABC123', 'lobby'],
    ['ab-c 1.2_3', 'ABC123', 'lobby'],
    ['abcdefgh', 'ABCDEFGH', 'game'],
    ['abcdefghijk', 'ABCDEFGH', 'game'],
    ['ABCDEFG', 'ABCDEFG', null],
    ['äöü12', '12', null],
    ['', '', null],
    [null, '', null],
  ])('%j is kept as %j (%s)', (typed, kept, kind) => {
    expect(cleanCode(typed)).toBe(kept);
    expect(codeKind(cleanCode(typed))).toBe(kind);
  });

  it.each([
    [{ type: 'network', code: 'QWE123' }, { lobby: 'QWE123' }],
    [{ type: 'p2p', code: 'ZXCVBNM1' }, { join: 'ZXCVBNM1' }],
    [{ code: 'ZXCVBNM1' }, { join: 'ZXCVBNM1' }],
  ])('a lookup reply %j leads to %j', (reply, target) => {
    expect(codeTarget(reply)).toEqual(target);
  });
});

describe('seats, players needed and the start sub-line', () => {
  const seated = (n, extra = {}) => [member(ME, { ready: true }),
    ...Array.from({ length: n - 1 }, (_, i) => member(`u${i}`, extra))];
  it.each([
    // size, co-commanders, members, map, expected rows, needed, sub-line
    ['size 4 alone', 4, false, seated(1), null, ['bot', 'bot', 'waiting'], 1, ['lobby.needMore', { n: 1 }]],
    ['size 2 alone', 2, false, seated(1), null, ['bot'], 1, ['lobby.needMore', { n: 1 }]],
    ['co-commanders', 4, true, seated(1), null, ['waiting', 'waiting', 'waiting'], 3, ['lobby.needMore', { n: 3 }]],
    ['co-commanders size 8', 8, true, seated(5), null, ['waiting', 'waiting', 'waiting'], 3, ['lobby.needMore', { n: 3 }]],
    ['size 8 with 5', 8, false, seated(5), 'big', ['bot', 'bot', 'waiting'], 1, ['lobby.needMore', { n: 1 }]],
    ['size 8 with 6 ready', 8, false, seated(6, { ready: true }), 'big', ['bot', 'bot'], 0, ['lobby.everyoneReady']],
    ['size 8 with 6 not ready', 8, false, seated(6), 'big', ['bot', 'bot'], 0, ['lobby.notReadyCount', { n: 5 }]],
    ['no map', 2, false, seated(2, { ready: true }), null, [], 0, ['picker.title']],
  ])('%s', (_, size, co, members, map, rows, needed, sub) => {
    const r = room(lobbyOf({ size, coCommanders: co, members, map, mode: `${size / 2}v${size / 2}` }),
      { uuid: ME, maps: MAPS });
    expect(r.rows.filter((x) => x.kind !== 'member').map((x) => x.kind)).toEqual(rows);
    expect(r.needed).toBe(needed);
    expect(r.start.sub).toEqual(sub);
  });

  it('all set reads HOST CAN START for a member and lets only the host start', () => {
    const members = [member(ME, { ready: true }), member('host', { ready: false }),
      member('u2', { ready: true })];
    const lobby = lobbyOf({ size: 2, hostUuid: 'host', members, map: 'duel' });
    const r = room(lobby, { uuid: ME, maps: MAPS });
    expect(r.allSet).toBe(true);
    expect(r.start).toEqual({ main: 'lobby.waitingHost', sub: ['lobby.hostCanStart'] });
    expect(r.canStart).toBe(false);
    expect(room(lobby, { uuid: 'host', maps: MAPS }).canStart).toBe(true);
  });

  it.each([
    ['running', '2030-01-01T00:00:05Z'],
    ['at its end', '2030-01-01T00:00:00Z'],
    ['with an unreadable time', 'soon'],
  ])('the host cannot start again while a countdown is %s', (_, startAt) => {
    const members = [member(ME), member('a', { ready: true })];
    const lobby = lobbyOf({ size: 2, members, map: 'duel', startAt });
    const r = room(lobby, { uuid: ME, maps: MAPS, now: Date.parse('2030-01-01T00:00:00Z') });
    expect(r.allSet).toBe(true);
    expect(r.canStart).toBe(false);
    expect(room({ ...lobby, startAt: undefined }, { uuid: ME, maps: MAPS }).canStart).toBe(true);
  });

  it('tags: you, spectator, a seat beyond the size, the host sub-line and the tools', () => {
    const members = [member(ME), member('a'), member('b'), member('s', { team: -1 })];
    const r = room(lobbyOf({ size: 2, capacity: 4, members }), { uuid: ME, maps: MAPS });
    expect(r.rows.map((x) => x.tag)).toEqual(['common.you', null, 'lobby.joinsSeat', 'lobby.spectator']);
    expect(r.rows.map((x) => x.host)).toEqual([true, false, false, false]);
    expect(r.rows.map((x) => x.ready)).toEqual([null, false, false, false]);
    expect(r.rows.map((x) => x.tools)).toEqual([false, true, true, true]);
    expect(r.capacity).toBe(4);
  });

  it('a spectator who is not ready keeps "Everyone ready" open', () => {
    const members = [member(ME, { ready: true }), member('a', { ready: true }),
      member('s', { team: -1, ready: false })];
    const r = room(lobbyOf({ size: 2, members, map: 'duel' }), { uuid: ME, maps: MAPS });
    expect(r.checklist.map((c) => c.met)).toEqual([true, true, false]);
    expect(r.checklist[2].value).toEqual(['lobby.waitingCount', { n: 1 }]);
    expect(r.allSet).toBe(false);
  });

  it('the checklist of a full, ready lobby is met throughout', () => {
    const members = [member(ME), member('a', { ready: true })];
    const r = room(lobbyOf({ size: 2, members, map: 'random' }), { uuid: ME, maps: MAPS, randomName: 'Random map' });
    expect(r.checklist).toEqual([
      { label: 'lobby.checkPlayers', met: true, value: '2 / 2' },
      { label: 'lobby.checkMap', met: true, value: null },
      { label: 'lobby.checkReady', met: true, value: ['lobby.allSet'] },
    ]);
    expect(r.map).toEqual({ folder: 'random', name: 'Random map', modes: ['1v1', '2v2'] });
    expect(r.full).toBe(true);
  });

  it('a refresh right after a kick has no own member: no ready button, no crash', () => {
    const r = room(lobbyOf({ hostUuid: 'a', members: [member('a')] }), { uuid: ME, maps: MAPS });
    expect(r.me).toBeNull();
    expect(r.canReady).toBe(false);
    expect(room(null, { uuid: ME }).rows).toEqual([]);
  });
});

describe('size change', () => {
  const random = { folder: 'random', name: 'Random map', modes: ['1v1', '2v2'] };
  it.each([
    ['map fits', { }, MAPS[1], 2, { mode: '1v1' }, null],
    ['map does not fit', {}, MAPS[0], 4, { mode: '2v2', map: null }, ['lobby.mapTooSmall', { map: 'Duel Creek', n: 4 }]],
    ['random map stays', {}, random, 8, { mode: '4v4' }, null],
    ['no map', {}, null, 6, { mode: '3v3', map: null }, null],
    ['soldiers block 2v2', { soldiersPerTeam: 1 }, MAPS[1], 4, null, ['lobby.soldiersOff']],
    ['soldiers allow 1v1', { soldiersPerTeam: 1 }, MAPS[1], 2, { mode: '1v1' }, null],
  ])('%s', (_, extra, map, seats, body, toast) => {
    expect(sizeChange(lobbyOf(extra), seats, map)).toEqual({ body, toast });
  });

  it('size buttons below the seated count are off and dimmed; others than the host get none', () => {
    const r = room(lobbyOf({ size: 6, members: [member(ME), member('a'), member('b')] }), { uuid: ME });
    expect([2, 4, 6].map((c) => sizeButton(c, r))).toEqual([
      { selected: false, disabled: true, dim: true },
      { selected: false, disabled: false, dim: false },
      { selected: true, disabled: false, dim: false },
    ]);
    const guest = room(lobbyOf({ size: 6, hostUuid: 'a', members: [member(ME), member('a')] }), { uuid: ME });
    expect(sizeButton(8, guest).disabled).toBe(true);
  });
});

describe('map picker', () => {
  it.each([
    ['one fitting mode sets map and mode', MAPS[1], 4, null, { send: { map: 'twin', mode: '2v2' } }],
    ['two fitting modes pick the map', { folder: 'x', modes: ['2v2', 'ffa_4'] }, 4, 'ffa_4', { pick: 'x', pickMode: 'ffa_4' }],
    ['a mode that does not fit is dropped', { folder: 'x', modes: ['2v2', 'ffa_4'] }, 4, '1v1', { pick: 'x', pickMode: null }],
    ['the random map sends "random"', { folder: 'random', modes: ['1v1'] }, 2, null, { send: { map: 'random', mode: '1v1' } }],
  ])('%s', (_, map, size, pickMode, expected) => {
    expect(pickerPress(map, size, pickMode)).toEqual(expected);
  });
});

describe('countdown', () => {
  const startAt = '2030-01-01T00:00:10.000Z';
  const server = Date.parse('2030-01-01T00:00:00.000Z');
  // The server's clock is `skew` ahead of the page; the lobby's own `now` plays no part.
  it.each([
    ['page in step', 0, 0, 10000, ['lobby.startingIn', { n: 10 }]],
    ['server ahead 5 s', 5000, 0, 10000, ['lobby.startingIn', { n: 10 }]],
    ['server behind 5 s', -5000, 0, 10000, ['lobby.startingIn', { n: 10 }]],
    ['server ahead, 7.2 s later', 5000, 7200, 2800, ['lobby.startingIn', { n: 3 }]],
    ['server behind, 9.9 s later', -5000, 9900, 100, ['lobby.startingIn', { n: 1 }]],
    ['at the deadline', 3000, 10000, 0, ['lobby.starting']],
    ['past the deadline it stays at 0', -3000, 15000, 0, ['lobby.starting']],
  ])('%s', (_, skew, elapsed, left, text) => {
    const now = server - skew + elapsed;
    const lobby = { startAt, now: 'ignored' };
    expect(countdown(lobby, now, skew)).toBe(left);
    expect(countdownText(countdown(lobby, now, skew))).toEqual(text);
  });

  it('reads 3, 2, 1 and then "Starting…" as the tick moves on', () => {
    const seen = [];
    for (let t = 7000; t <= 10500; t += 250) {
      const [key, p] = countdownText(countdown({ startAt }, server + t, 0));
      const text = key === 'lobby.starting' ? 'Starting…' : `Starting in ${p.n}…`;
      if (seen.at(-1) !== text) seen.push(text);
    }
    expect(seen).toEqual(['Starting in 3…', 'Starting in 2…', 'Starting in 1…', 'Starting…']);
  });

  it('no start time is no countdown; an unreadable one counts as reached', () => {
    expect(countdown({}, 0, 0)).toBeNull();
    expect(countdown({ startAt: 'soon' }, 0, 0)).toBe(0);
  });
});

describe('browser rows', () => {
  it.each([
    ['open public', { host: 'Ann', players: 1, size: 4, public: true }, false,
      { full: false, fill: 25, locked: false, disabled: false, join: 'lobbies.join' }],
    ['full by capacity', { host: 'Ann', players: 6, size: 4, capacity: 6 }, false,
      { full: true, fill: 100, locked: false, disabled: true, join: 'common.full' }],
    ['private', { host: 'Ann', players: 2, size: 4, public: false }, false,
      { full: false, fill: 50, locked: true, disabled: false, join: 'lobbies.join' }],
    ['update pending', { host: 'Ann', players: 1, size: 2 }, true,
      { full: false, fill: 50, locked: false, disabled: true, join: 'lobbies.join' }],
  ])('%s', (_, entry, pending, expected) => {
    expect(browserRow(entry, 'lobby', pending)).toMatchObject(expected);
  });

  it('a peer-to-peer game is always locked and never full', () => {
    expect(browserRow({ hostName: 'Bo', players: 3 }, 'p2p', false))
      .toMatchObject({ host: 'Bo', players: 3, fill: 0, locked: true, full: false, disabled: false });
  });
});

it('the successor is the first other member', () => {
  const lobby = lobbyOf({ members: [member('a'), member(ME), member('b')] });
  expect(successor(lobby, ME).uuid).toBe('a');
  expect(successor(lobbyOf(), ME)).toBeNull();
});
