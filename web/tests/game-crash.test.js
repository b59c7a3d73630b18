// A game that fails outside a match (free play, the tutorial, a watched match) is told, with
// its log at hand; a game closed normally, or stopped by the launcher, is not.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  s, poll, matchView, playSolo, startTutorial, closeGameCrash, openCrashLog,
} from '../src/lib/store/index.svelte.js';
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
  'a watched match': async () => {
    site.match({ ...WATCHED });
    await poll();
  },
};

describe('a game that ends outside a match', () => {
  it.each([
    // exit code, told
    [0, false],
    [null, false], // the stop the launcher was asked for
    [1, true],
    [255, true], // the game's own crash exit
    [137, true], // killed from outside
  ])('free play ending with %s is told: %s', async (code, told) => {
    await playSolo();
    await settle(40);
    expect(s.gameRunning).toBe(true);
    await exitWith(code);
    expect(s.solo).toBe(false);
    expect(s.gameRunning).toBe(false);
    expect(matchView.gameCrash).toEqual(told ? { title: 'GAME CRASHED' } : null);
  });

  it.each(Object.keys(starts))('%s killed from outside is told, and CRASH LOG opens the log folder', async (how) => {
    await starts[how]();
    await settle(40);
    expect(standIn.callsOf('play')).toHaveLength(1);
    await exitWith(137);
    expect(matchView.gameCrash).toEqual({ title: 'GAME CRASHED' });
    expect(matchView.rejoin).toBeNull();
    await openCrashLog();
    expect(standIn.callsOf('open')).toEqual([{ target: '/games/kam/logs' }]);
    expect(s.toast).toBe('Opened the game’s log folder.');
    closeGameCrash();
    expect(matchView.gameCrash).toBeNull();
  });

  it('the next game clears the notice', async () => {
    await playSolo();
    await settle(40);
    await exitWith(1);
    expect(matchView.gameCrash).not.toBeNull();
    await playSolo();
    await settle(40);
    expect(matchView.gameCrash).toBeNull();
  });
});
