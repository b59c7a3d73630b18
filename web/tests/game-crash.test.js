// A game that ends outside a match (free play, the tutorial, a watched match): the window comes
// back and the page goes on, whatever the game-exit event carries; no notice is told.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { s, poll, matchView, playView, playSolo, startTutorial } from '../src/lib/store/index.svelte.js';
import { settle } from './support/store.js';
import { appStore } from './support/match.js';

let standIn;
let site;

beforeEach(() => {
  ({ standIn, site } = appStore());
  Object.assign(s, { ram: 6, res: '1920 × 1080', fullscreen: false });
});
afterEach(() => {
  vi.useRealTimers();
});

const exitWith = async (code) => {
  standIn.world.game = false;
  standIn.emit('game-exit', code);
  await settle(40);
};

const WATCHED = {
  matchId: 'w-5', state: 'RUNNING', role: 'spectator', connected: false, host: 'na-1.karrowmere.example',
  port: 25580, ranked: false, map: 'ashen_pass', mode: '2v2', region: 'na', instance: 'na-1', players: [],
};

const starts = {
  'free play': () => playSolo(),
  tutorial: () => startTutorial(),
};

const noOverlay = () => [matchView.found, matchView.vote, matchView.starting, matchView.ingame, matchView.rejoin];

describe('a solo game that ends', () => {
  // exit status 0, null (killed, a signal, an unreadable status), the game's crash exit
  const codes = [0, null, 1, 137, 255];
  it.each(Object.keys(starts).flatMap((how) => codes.map((code) => [how, code])))(
    '%s ending with %s: solo off, the window back, nothing more',
    async (how, code) => {
      await starts[how]();
      await settle(40);
      expect([s.solo, s.gameRunning]).toEqual([true, true]);
      const before = site.log.length;
      const state = JSON.parse(JSON.stringify(s));
      await exitWith(code);
      expect([s.solo, s.gameRunning]).toEqual([false, false]);
      // nothing else in the state moved
      expect(JSON.parse(JSON.stringify(s))).toEqual({ ...state, solo: false, gameRunning: false });
      expect(standIn.callsOf('plugin:window|show')).toHaveLength(1);
      expect(standIn.callsOf('plugin:window|set_focus')).toHaveLength(1);
      expect(noOverlay()).toEqual([null, null, null, null, null]);
      // no status poll, no leave: nothing more happens
      expect(site.log.slice(before)).toEqual([]);
      expect(playView.freePlayDisabled).toBe(false);
    },
  );
});

describe('a watched match whose game ends', () => {
  it.each([0, null, 137])('ending with %s leaves the match and tells nothing', async (code) => {
    site.match({ ...WATCHED });
    await poll();
    await settle(40);
    expect(standIn.callsOf('play')).toHaveLength(1);
    await exitWith(code);
    expect(site.log.filter((r) => r.method === 'POST' && r.path === '/api/launcher/match/w-5/leave')).toHaveLength(1);
    expect(matchView.rejoin).toBeNull();
    expect(s.crash).toBeNull();
  });
});
