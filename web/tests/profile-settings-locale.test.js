// @vitest-environment jsdom
// The profile, ladder and settings tabs show no English text of the table in another language.
import { afterEach, expect, it } from 'vitest';
import { s } from '../src/lib/store/index.svelte.js';
import { PLAYER, VERSION_DOC } from './support/standin.js';
import { pseudo } from './support/pseudo.js';
import { endPseudoScreens, pseudoScreens } from './support/pseudo-screens.js';

afterEach(endPseudoScreens);

const PROFILE = {
  currentStreak: 4,
  factions: [{ faction: 'villagers', games: 3, wins: 2 }],
  history: [
    { winner: true, ranked: true, mode: '1v1', map: 'ashen_pass', faction: 'villagers', durationSeconds: 90, finishedAt: new Date().toISOString(), delta: 9 },
    { voided: true, ranked: false, mode: 'ffa_4', map: 'random', faction: 'monsters' },
  ],
};

it('no English text on the profile, ladder and settings tabs', async () => {
  const { seen, look } = await pseudoScreens();
  Object.assign(s, {
    screen: 'app', player: { ...PLAYER }, ver: { ...VERSION_DOC }, info: { version: '0.1.27' }, profile: PROFILE,
    board: [{ position: 1, uuid: PLAYER.uuid, name: PLAYER.name, mainFaction: 'piglins', points: 1240, wins: 3, losses: 1 }],
    regions: [{ code: 'eu', name: 'Europe' }], packs: [1, 0, 3],
  });
  for (const tab of ['profile', 'leaderboard', 'settings']) {
    s.tab = tab;
    look(tab);
  }
  expect(document.body.textContent).toContain(pseudo('Resource packs'));
  for (const ram of [2, 6, 16]) {
    s.ram = ram;
    look(`settings ${ram} GB`);
  }
  s.moving = true;
  look('settings moving');
  s.ver = { ...VERSION_DOC, rankedEnabled: false };
  s.tab = 'leaderboard';
  look('ladder veiled');
  expect(document.body.textContent).toContain(pseudo('RANKED LADDER'));
  s.tab = 'profile';
  look('profile, ranked off');
  expect(seen).toEqual([]);
});
