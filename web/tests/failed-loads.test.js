// Tabs whose load failed say so when nothing was loaded before, instead of showing zeros or
// empty lists; a failed refresh leaves what was loaded as it was.
import { beforeEach, describe, expect, it } from 'vitest';
import {
  frameView, ladderView, liveView, lobbyView, openTab, playView, profileView, retryTab, s, slowPoll, typeCode,
} from '../src/lib/store/index.svelte.js';
import { PLAYER } from './support/standin.js';
import { freshStore, settle } from './support/store.js';

let standIn;
let site;
beforeEach(() => {
  standIn = freshStore();
  site = standIn.site;
  s.screen = 'app';
  s.player = { ...PLAYER, uuid: 'u-me', wins: 19, losses: 11 };
  site.profile = { currentStreak: 2, factions: [{ faction: 'villagers', games: 4, wins: 3 }], history: [] };
  site.board = [{ position: 1, uuid: 'x', name: 'Ironclad', points: 2000, wins: 9, losses: 1 }];
  site.lobbies = [{ id: 'l1', host: 'Alex_Miner', map: 'ashen_pass', mode: '2v2', players: 1, size: 4, region: 'eu', public: true }];
  site.p2p = [{ hostName: 'Basement_Host', players: 3 }];
  site.live = [{ matchId: 'm1', state: 'RUNNING', map: 'ashen_pass', mode: '1v1', players: [] }];
});

const opened = async (tab) => {
  openTab(tab);
  await settle(40);
};

// What each tab shows as failed, and what it shows once it loaded.
const TABS = {
  profile: () => profileView.failed,
  leaderboard: () => ladderView.failed,
  lobbies: () => lobbyView.browser.failed,
  live: () => liveView.failed,
};

describe.each(Object.keys(TABS))('the %s tab', (tab) => {
  const failed = TABS[tab];

  it('says so when its first load fails, and clears on a retry that works', async () => {
    site.unreachable = 'Could not reach the project site.';
    await opened(tab);
    expect(failed()).toBe(true);
    expect(s.toast).toBeNull();

    delete site.unreachable;
    retryTab();
    expect(s.toast).toBe('Checking again…');
    await settle(40);
    expect(failed()).toBe(false);
  });

  it('a first load that works is not a failure', async () => {
    await opened(tab);
    expect(failed()).toBe(false);
  });
});

describe('what a failed tab still offers', () => {
  it('the profile keeps the status numbers but shows no faction zeros; a later failure keeps the record', async () => {
    site.unreachable = 'down';
    await opened('profile');
    expect(profileView.failed).toBe(true);
    expect(profileView.stats.map((x) => x.value)).toEqual(['19', '11', '63%', '—']);

    delete site.unreachable;
    await opened('profile');
    site.unreachable = 'down';
    await opened('profile');
    // An earlier reply is the player's record, shown as it was.
    expect(profileView.failed).toBe(false);
    expect(profileView.factions[0].line).toBe('3W · 1L · 4 GAMES');
  });

  it('a failed refresh of the lobby browser keeps its rows, its code join and its creation', async () => {
    await opened('lobbies');
    typeCode('K7Q2ZD');
    expect(lobbyView.browser.rows).toHaveLength(2);
    expect([lobbyView.browser.blocked, lobbyView.browser.codeOk]).toEqual([false, true]);

    site.unreachable = 'down';
    await opened('lobbies');
    const b = lobbyView.browser;
    expect([b.failed, b.rows.length, b.blocked, b.codeOk]).toEqual([false, 2, false, true]);
  });

  it('a first load of the lobby browser that fails leaves the code join and the creation offered', async () => {
    site.unreachable = 'down';
    await opened('lobbies');
    typeCode('K7Q2ZD');
    const b = lobbyView.browser;
    expect([b.failed, b.rows, b.blocked, b.codeOk]).toEqual([true, [], false, true]);
  });

  it('a failed refresh of the live list keeps its cards and the sidebar count', async () => {
    await opened('live');
    expect(liveView.cards).toHaveLength(1);
    expect(frameView.nav.find((n) => n.id === 'live').tag).toBe('1');
    site.unreachable = 'down';
    await opened('live');
    expect([liveView.failed, liveView.cards.length, liveView.counts.n]).toEqual([false, 1, 1]);
    expect(frameView.nav.find((n) => n.id === 'live').tag).toBe('1');
  });

  it('a failed refresh leaves the open lobbies counted on the play screen', async () => {
    await slowPoll();
    expect(playView.rank.lobbies).toBe('1 OPEN LOBBY →');
    site.replies['GET /api/launcher/lobbies'] = { $status: 502, body: null };
    await slowPoll();
    expect(playView.rank.lobbies).toBe('1 OPEN LOBBY →');
  });

  it('one of the two lists failing is enough to mark the browser', async () => {
    site.replies['GET /api/p2p/list'] = { $status: 502, body: null };
    await opened('lobbies');
    expect(lobbyView.browser.failed).toBe(true);
  });
});
