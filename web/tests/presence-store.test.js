import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  enterApp, leaveLobby, leaveMatch, leaveQueue, onGameExit, poll, s, setPresence, signOut,
} from '../src/lib/store/index.svelte.js';
import { PLAYER, SITE, VERSION_DOC } from './support/standin.js';
import { freshStore, settle } from './support/store.js';

let standIn;
beforeEach(() => {
  vi.useFakeTimers();
  standIn = freshStore({ resume: PLAYER });
  s.player = { ...PLAYER };
  s.ver = { ...VERSION_DOC };
});
afterEach(() => vi.useRealTimers());

const sent = () => standIn.callsOf('set_presence').map((a) => a.status);
const buttons = [['Join our Discord', 'https://discord.gg/karrowmere'], ['Get the launcher', `${SITE}/#launcher`]];

async function app() {
  enterApp();
  await settle();
}

describe('presence from the status poll', () => {
  it('five identical polls send one status', async () => {
    await app();
    for (let i = 0; i < 4; i++) {
      await vi.advanceTimersByTimeAsync(2000);
      await settle();
    }
    expect(standIn.site.log.filter((r) => r.path === '/api/launcher/me').length).toBeGreaterThanOrEqual(5);
    expect(sent()).toEqual([{ details: 'In the launcher', state: 'Gold · 1,240 RP', party: null, buttons }]);
  });

  it('a change of activity sends the new status once', async () => {
    await app();
    standIn.site.queue('unranked_2v2', 'eu');
    await poll();
    await poll();
    await settle();
    expect(sent().map((st) => [st.details, st.state])).toEqual([
      ['In the launcher', 'Gold · 1,240 RP'],
      ['In queue', 'Casual · EU'],
    ]);
  });

  it('nothing is sent before the application screen', async () => {
    s.screen = 'login';
    await poll();
    expect(sent()).toEqual([]);
  });
});

describe('the setting and sign-out', () => {
  it('off clears once at once, later polls send nothing, on sends the current status at once', async () => {
    await app();
    setPresence(false);
    expect(sent().at(-1)).toBeNull();
    await poll();
    await poll();
    expect(sent().filter((st) => st === null)).toHaveLength(1);
    expect(localStorage.getItem('kam.discordPresence')).toBe('false');
    setPresence(true);
    expect(sent().at(-1)).toEqual({ details: 'In the launcher', state: 'Gold · 1,240 RP', party: null, buttons });
    expect(sent()).toHaveLength(3);
  });

  it('signing out clears even with the setting on, and a late poll does not send again', async () => {
    standIn.hold('logout');
    await app();
    const out = signOut();
    await poll();
    standIn.release('logout');
    await out;
    await settle();
    expect(sent().at(-1)).toBeNull();
    expect(sent().filter((st) => st === null)).toHaveLength(1);
  });
  // Each of these leaves something and drops the polls already under way; none may let the
  // next reply through before the sign-out is done.
  const MATCH = { matchId: 'm-1', state: 'RUNNING', role: 'player', connected: true, players: [] };
  it.each([
    ['CANCEL in the queue', (site) => site.queue(), () => leaveQueue()],
    ['LEAVE in a lobby', (site) => site.enterLobby({ id: 'l-1', members: [] }),
      () => { s.lobby = { id: 'l-1', members: [] }; return leaveLobby(); }],
    ['LEAVE MATCH', (site) => site.match(MATCH),
      () => { s.crash = { at: Date.now(), matchId: 'm-1' }; return leaveMatch(); }],
    ['a watched game ending', (site) => site.match({ ...MATCH, role: 'spectator' }), () => onGameExit()],
  ])('%s while the sign-out waits for logout sends no status after the null', async (_, before, during) => {
    before(standIn.site);
    await app();
    standIn.hold('logout');
    const out = signOut();
    await during();
    await settle(40);
    expect(sent().at(-1)).toBeNull();
    standIn.release('logout');
    await out;
    await settle();
    expect(sent().at(-1)).toBeNull();
    expect(sent().filter((st) => st === null)).toHaveLength(1);
  });
});
