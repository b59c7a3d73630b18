// @vitest-environment jsdom
// The lobby and live tabs show no English text of the table in another language.
import { afterEach, expect, it } from 'vitest';
import { s } from '../src/lib/store/index.svelte.js';
import { PLAYER, VERSION_DOC } from './support/standin.js';
import { pseudo } from './support/pseudo.js';
import { endPseudoScreens, pseudoScreens } from './support/pseudo-screens.js';

afterEach(endPseudoScreens);

const MAPS = [{ folder: 'ashen_pass', name: 'Ashen Pass', modes: ['1v1', '2v2'] }, { folder: 'frost_hold', name: 'Frost Hold', modes: ['2v2', 'ffa_4'] }];
const LOBBY = {
  id: 'l1', code: 'K7Q2ZD', hostUuid: PLAYER.uuid, size: 4, mode: '2v2', map: null, region: 'eu', public: false,
  fogOfWar: true, lockAlliances: false, coCommanders: false, soldiersPerTeam: 0,
  members: [
    { uuid: PLAYER.uuid, name: PLAYER.name, team: 0, ready: false },
    { uuid: 'u2', name: 'Alex_Miner', team: 1, ready: true },
    { uuid: 'u3', name: 'Eve_Watcher', team: -1, ready: false },
  ],
};

it('no English text on the lobby and live tabs', async () => {
  const { seen, look } = await pseudoScreens();
  const now = new Date().toISOString();
  Object.assign(s, {
    screen: 'app', tab: 'lobbies', player: { ...PLAYER }, ver: { ...VERSION_DOC }, info: { version: '0.1.27' }, maps: MAPS,
    lobbyList: [
      { id: 'a', host: 'Alex_Miner', map: 'ashen_pass', mode: '2v2', fogOfWar: true, players: 1, size: 4, region: 'eu', public: true },
      { id: 'b', host: 'Quiet_One', map: null, mode: '1v1', players: 2, size: 2, region: 'na', public: false },
    ],
    p2pList: [{ hostName: 'Basement_Host', players: 3 }],
  });
  look('browser');
  s.createPick = true;
  look('creation choice');
  s.createPick = false;
  Object.assign(s, { lobby: { ...LOBBY, now }, status: { lobby: { id: 'l1' } } });
  look('room, host');
  expect(document.body.textContent).toContain('K7Q2ZD');
  s.lobby = { ...LOBBY, now, hostUuid: 'u2', map: 'ashen_pass', startAt: new Date(Date.now() + 3000).toISOString() };
  look('room, guest, counting down');
  Object.assign(s, { lobby: { ...LOBBY, now }, picker: true, pick: null, pickMode: null });
  look('map picker');
  Object.assign(s, { picker: false, lobby: null, status: {}, tab: 'live', live: [
    { matchId: 'x', map: 'ashen_pass', mode: '2v2', ranked: false, region: 'eu', spectators: 2, maxSpectators: null, startedAt: now,
      players: [{ name: 'A', team: 1, points: 1000 }, { name: 'B', team: 2, points: null }] },
    { matchId: 'y', map: 'frost_hold', mode: '1v1', ranked: true, region: 'na', spectators: 0, maxSpectators: 4, players: [] },
    { matchId: 'z', map: 'frost_hold', mode: '1v1', ranked: false, region: 'eu', spectators: 3, maxSpectators: 3, players: [] },
  ] });
  look('live');
  expect(document.body.textContent).toContain(pseudo('NO SPECTATORS'));
  s.live = [];
  look('live, empty');
  expect(seen).toEqual([]);
});
