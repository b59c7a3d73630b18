import { describe, expect, test } from 'vitest';
import { translate as t } from '../src/lib/translate.js';
import { buildStatus, party, statusJson } from '../src/lib/presence-status.js';

const links = { invite: 'https://discord.gg/test', launcher: 'https://site.test/#launcher' };
const buttons = [['Join our Discord', links.invite], ['Get the launcher', links.launcher]];
const maps = [{ folder: 'canyon', name: 'Red Canyon' }, { folder: 'isle', name: 'Misty Isle' }];
const queues = [{ id: 'unranked_2v2', name: 'Casual', waiting: 3 }];
const player = { name: 'Alex', uuid: 'u1', rank: 'Gold II', points: 1234, optOut: false };
const base = { discordPresence: true, status: {}, maps, queues, player, ver: { rankedEnabled: true }, solo: false, lobby: null };

describe('the status of each case', () => {
  test.each([
    ['ranked match on a listed map', { status: { match: { ranked: true, mode: '1v1', map: 'canyon', region: 'eu' } } },
      'In a match', 'Ranked 1v1 · Red Canyon · EU', null],
    ['ranked match on a map missing from the list', { status: { match: { ranked: true, mode: '1v1', map: 'nowhere', region: 'na' } } },
      'In a match', 'Ranked 1v1 · NA', null],
    ['casual match', { status: { match: { ranked: false, mode: '2v2', map: 'isle', region: 'eu' } } },
      'In a match', '2v2 · Misty Isle · EU', null],
    ['watching', { status: { match: { role: 'spectator', mode: 'ffa_4', map: 'isle' } } },
      'Watching a match', 'ffa_4 · Misty Isle', null],
    ['solo game', { solo: true, status: { offer: { mode: '1v1' } } }, 'Free play', null, null],
    ['offer, 3 of 4 accepted', { status: { offer: { mode: '2v2', region: 'eu', acceptedCount: 3, players: 4 } } },
      'Match found', '2v2 · EU', [3, 4]],
    // A party is sent only as two whole numbers.
    ['offer without acceptedCount', { status: { offer: { mode: '2v2', region: 'eu', players: 4 } } },
      'Match found', '2v2 · EU', null],
    ['offer with a text count', { status: { offer: { mode: '1v1', acceptedCount: '1', players: 2 } } },
      'Match found', '1v1', null],
    ['queued casual in eu', { status: { queue: { queue: 'unranked_2v2', region: 'eu' } } },
      'In queue', 'Casual · EU', null],
    ['queued in an unknown queue', { status: { queue: { queue: 'other' } } }, 'In queue', null, null],
    ['lobby', { status: { lobby: { id: 'L1' } }, lobby: { mode: '2v2', map: 'canyon', members: [{}, {}, {}], size: 4 } },
      'In a lobby', '2v2 · Red Canyon', [3, 4]],
    ['lobby with capacity', { status: { lobby: { id: 'L1' } }, lobby: { mode: '1v1', map: 'random', members: [{}], size: 2, capacity: 6 } },
      'In a lobby', '1v1', [1, 6]],
    ['lobby not loaded yet', { status: { lobby: { id: 'L1' } } }, 'In a lobby', null, null],
    ['idle, ranked on, ranked player', {}, 'In the launcher', 'Gold II · 1,234 RP', null],
    ['idle, points missing', { player: { ...player, points: undefined } }, 'In the launcher', 'Gold II · 0 RP', null],
    ['idle, ranked play off', { ver: { rankedEnabled: false } }, 'In the launcher', null, null],
    ['idle, hidden from the ladder', { player: { ...player, optOut: true } }, 'In the launcher', null, null],
    ['idle, no rank', { player: { ...player, rank: '' } }, 'In the launcher', null, null],
    ['idle before the version document', { ver: null }, 'In the launcher', null, null],
  ])('%s', (_, over, details, state, partyPair) => {
    expect(buildStatus({ ...base, ...over }, t, links)).toEqual({ details, state, party: partyPair, buttons });
  });

  test('the setting off or clearing gives null', () => {
    expect(buildStatus({ ...base, discordPresence: false }, t, links)).toBeNull();
    expect(buildStatus(base, t, links, true)).toBeNull();
  });
});

test.each([
  [3, 4, [3, 4]],
  [0, 0, [0, 0]],
  [undefined, 4, null],
  [3.5, 4, null],
  [1, 2 ** 31, null],
  [null, null, null],
])('party %s of %s', (a, b, out) => {
  expect(party(a, b)).toEqual(out);
});

test('the JSON text keeps the member order whatever the object', () => {
  const a = { buttons, party: null, state: 's', details: 'd' };
  expect(statusJson(a)).toBe(JSON.stringify({ details: 'd', state: 's', party: null, buttons }));
  expect(statusJson(null)).toBe('null');
});
