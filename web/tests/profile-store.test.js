import { beforeEach, describe, expect, it } from 'vitest';
import { openResult, openTab, s, setFilter } from '../src/lib/store/index.svelte.js';
import { httpStatus, PLAYER } from './support/standin.js';
import { freshStore, settle } from './support/store.js';

let standIn;
beforeEach(() => {
  standIn = freshStore();
  s.screen = 'app';
  s.player = { ...PLAYER, uuid: 'a/b c' };
});

const requests = () => standIn.site.log.map((r) => `${r.method} ${r.path}`);

describe('fetching on tab opening', () => {
  it.each([
    ['profile', ['GET /api/launcher/profile/a%2Fb%20c']],
    ['leaderboard', ['GET /api/launcher/profile/a%2Fb%20c', 'GET /api/launcher/leaderboard?limit=100']],
  ])('%s', async (tab, sent) => {
    standIn.site.profile = { currentStreak: 2 };
    standIn.site.board = [{ position: 1, uuid: 'x' }];
    openTab(tab);
    await settle();
    expect(requests()).toEqual(sent);
    expect(s.profile).toEqual({ currentStreak: 2 });
    expect(s.board).toEqual(tab === 'leaderboard' ? [{ position: 1, uuid: 'x' }] : []);
  });

  it('a failed request keeps the earlier replies', async () => {
    s.profile = { currentStreak: -1 };
    s.board = [{ position: 3 }];
    standIn.site.replies['GET /api/launcher/leaderboard?limit=100'] = httpStatus(500);
    standIn.site.replies['GET /api/launcher/profile/a%2Fb%20c'] = httpStatus(503);
    openTab('leaderboard');
    await settle();
    expect(s.profile).toEqual({ currentStreak: -1 });
    expect(s.board).toEqual([{ position: 3 }]);
    expect(s.toast).toBeNull();
  });
});

it('the filter keeps its value across tab changes', async () => {
  setFilter('piglins');
  openTab('play');
  openTab('leaderboard');
  await settle();
  expect(s.lbFaction).toBe('piglins');
});

it('a history row opens its result on the play tab', () => {
  s.tab = 'profile';
  const entry = { matchId: 'm9', winner: true, ranked: true, delta: 12 };
  openResult(entry);
  expect([s.tab, s.post]).toEqual(['play', entry]);
});
