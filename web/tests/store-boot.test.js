import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  bootProgress, bootView, cancelSignIn, enterApp, onProgress, s, signIn, signInAgain, signOut, start, startUp, stopClock,
  stopTimers, w,
} from '../src/lib/store/index.svelte.js';
import { OTHER_PLAYER, PLAYER } from './support/standin.js';
import { freshStore, memoryStorage, settle } from './support/store.js';

afterEach(() => {
  vi.useRealTimers();
});

const accepted = (extra = {}) => memoryStorage({ 'kam.termsAccepted': '1', ...extra });

describe('start', () => {
  it.each([
    // name, options, storage entries, expected screen, detail, commands that must (not) run
    ['terms unset', {}, null, 'terms', null, { none: ['boot'] }],
    ['a saved sign-in opens the application', { resume: PLAYER }, {}, 'app', null, { has: ['install', 'resume'] }],
    ['no saved sign-in opens the sign-in screen', {}, {}, 'login', null, { has: ['resume'] }],
    ['an update is installed and the start ends', { boot: { update: '0.1.28' } }, {}, 'boot', 'V0.1.27 → V0.1.28', { none: ['install'] }],
    ['update and damaged: only the update', { boot: { update: '0.1.28', tampered: true } }, {}, 'boot', 'V0.1.27 → V0.1.28', { none: ['install'] }],
    ['damaged without the mark reinstalls', { boot: { tampered: true } }, {}, 'boot', 'LAUNCHER FILES DAMAGED · REINSTALLING', { none: ['install'] }],
    ['damaged with the mark of this version goes on', { boot: { tampered: true } }, { 'kam-repaired': '0.1.27' }, 'login', null, { has: ['install'] }],
  ])('%s', async (_, options, entries, screen, detail, { has = [], none = [] }) => {
    const standIn = freshStore(options, entries ? accepted(entries) : memoryStorage());
    start();
    await settle(60);
    expect(s.screen).toBe(screen);
    if (detail) expect(s.boot.detail).toBe(detail);
    for (const cmd of has) expect(standIn.names()).toContain(cmd);
    for (const cmd of none) expect(standIn.names()).not.toContain(cmd);
  });

  it('a damaged launcher reinstalls once per version: the mark comes first', async () => {
    const standIn = freshStore({ boot: { tampered: true } }, accepted());
    start();
    await settle(40);
    expect(standIn.callsOf('install_update')).toEqual([{ force: true }]);
    expect(globalThis.localStorage.map.get('kam-repaired')).toBe('0.1.27');
  });

  it('a mark that cannot be written skips the reinstall instead of looping', async () => {
    const storage = memoryStorage({ 'kam.termsAccepted': '1' }, { readOnly: true });
    const standIn = freshStore({ boot: { tampered: true } }, storage);
    start();
    await settle(60);
    expect(standIn.callsOf('install_update')).toEqual([]);
    expect(s.screen).toBe('login');
  });

  it('accepting the terms holds for this run when the setting cannot be saved', async () => {
    freshStore({}, memoryStorage({}, { readOnly: true }));
    const { acceptTerms } = await import('../src/lib/store/index.svelte.js');
    acceptTerms();
    await settle(60);
    expect(s.screen).toBe('login');
    start();
    await settle(60);
    expect(s.screen).toBe('login');
  });

  // Each failure ends the boot before anything later runs: no version document, files or
  // saved sign-in after a failed launcher check, no saved sign-in after failed files.
  it.each([
    ['boot', { fail: { boot: 'Connection refused' } }, "CAN'T REACH KARROWMERE.EXAMPLE · CONNECTION REFUSED"],
    ['the version document', { versionFails: true }, "CAN'T REACH KARROWMERE.EXAMPLE · HTTP 503"],
    ['a required update', { boot: { update: '0.1.28', required: true }, fail: { install_update: 'signature mismatch' } },
      "CAN'T REACH KARROWMERE.EXAMPLE · SIGNATURE MISMATCH"],
    ['an optional update', { boot: { update: '0.1.28' }, fail: { install_update: 'download failed' } },
      "CAN'T REACH KARROWMERE.EXAMPLE · DOWNLOAD FAILED"],
    ['the reinstall', { boot: { tampered: true }, fail: { install_update: 'signature mismatch' } },
      "CAN'T REACH KARROWMERE.EXAMPLE · SIGNATURE MISMATCH"],
    ['install', { fail: { install: 'sha1 mismatch for client.jar' } }, 'SHA1 MISMATCH FOR CLIENT.JAR'],
    ['install on a full disk', { fail: { install: 'No space left on device' } }, 'NO SPACE LEFT ON DEVICE'],
  ])('a failing %s stops the boot with its message upper-cased', async (_, options, detail) => {
    const standIn = freshStore({ resume: PLAYER, ...options }, accepted());
    if (options.versionFails) standIn.site.replies['GET /api/launcher/version'] = { $status: 503, body: null };
    start();
    await settle(60);
    expect(s.screen).toBe('boot');
    expect(s.boot.failed).toBe(true);
    expect(s.boot.detail).toBe(detail);
    expect(standIn.names()).not.toContain('resume');
    expect(s.player).toBeNull();
    const versionAsked = standIn.site.log.some((r) => r.path === '/api/launcher/version');
    expect(versionAsked).toBe(!options.fail?.boot && !options.fail?.install_update);
  });

  it('the version document is asked for only once the launcher check has answered', async () => {
    const standIn = freshStore({ hold: ['boot'], resume: PLAYER }, accepted());
    start();
    await settle(20);
    expect(standIn.site.log.map((r) => `${r.method} ${r.path}`)).not.toContain('GET /api/launcher/version');
    standIn.release('boot', {});
    await settle(60);
    expect(s.screen).toBe('app');
  });

  it('the saved sign-in is resumed only once the game files are in place', async () => {
    const standIn = freshStore({ hold: ['install'], resume: PLAYER }, accepted());
    start();
    await settle(40);
    expect(standIn.names()).not.toContain('resume');
    standIn.release('install', { minecraft: '1.20.1' });
    await settle(60);
    expect(standIn.names().filter((n) => n === 'install' || n === 'resume')).toEqual(['install', 'resume']);
    expect(s.screen).toBe('app');
  });

  it('a failing resume counts as no saved sign-in', async () => {
    freshStore({ fail: { resume: 'secret store locked' } }, accepted());
    start();
    await settle(60);
    expect(s.screen).toBe('login');
    expect(s.login).toBe('idle');
  });

  it('a failed install clears the progress, so no "updating" stays on', async () => {
    freshStore({ hold: ['install'] }, accepted());
    const standIn = (await import('../src/lib/transport.js')).transport();
    start();
    await settle(40);
    onProgress({ stage: 'mods', done: 3, total: 9 });
    standIn.refuse('install', 'disk full');
    await settle(20);
    expect(s.progress).toBeNull();
    expect(s.boot.detail).toBe('DISK FULL');
  });
});

describe('the match-found chime', () => {
  afterEach(() => {
    delete globalThis.Audio;
  });

  it('is built and loaded once the application screen has its first replies, not during the boot', async () => {
    const made = [];
    globalThis.Audio = class {
      constructor(src) {
        made.push(this);
        this.src = src;
      }
      load() {
        this.loaded = true;
      }
      play() {
        return Promise.resolve();
      }
    };
    freshStore({ resume: PLAYER }, accepted());
    startUp();
    expect(made).toEqual([]);
    await settle(60);
    expect(s.screen).toBe('app');
    expect(made.map((a) => [a.src, a.preload, a.loaded])).toEqual([['/sounds/match-found.wav', 'auto', true]]);
    stopClock();
    stopTimers();
  });

  it('start-up goes on where there is no audio', async () => {
    freshStore();
    startUp();
    await settle(60);
    stopClock();
    stopTimers();
    expect(s.screen).toBe('login');
  });
});

describe('progress on the boot screen', () => {
  beforeEach(() => freshStore());
  it.each([
    ['java', { stage: 'java', done: 0, total: 1 }, { step: 1, frac: 0, detail: '0 / 1 FILES' }],
    ['libraries with grouping', { stage: 'libraries', done: 1200, total: 3000 }, { step: 2, frac: 0.4, detail: '1,200 / 3,000 FILES' }],
    ['forge libraries', { stage: 'forge libraries', done: 1, total: 2 }, { step: 3, frac: 0.5 }],
    ['total 0 moves the step with frac 0', { stage: 'mods', done: 0, total: 0 }, { step: 4, frac: 0, detail: '0 / 0 FILES' }],
    ['done moves nothing', { stage: 'done', done: 1, total: 1 }, { step: 0, frac: 0 }],
    ['an unknown stage moves nothing', { stage: 'constructor', done: 1, total: 1 }, { step: 0, frac: 0 }],
  ])('%s', (_, payload, boot) => {
    bootProgress(payload);
    expect(s.boot).toMatchObject(boot);
  });



  it('each event sets the step of its stage and the share of its own list: the bar follows the stage', () => {
    const seen = [];
    for (const [stage, done, total] of [
      ['libraries', 20, 40], ['assets', 1000, 4000], ['forge libraries', 3, 4], ['java', 1, 1], ['mods', 0, 0],
    ]) {
      bootProgress({ stage, done, total });
      seen.push([s.boot.step, s.boot.frac, bootView.bar, bootView.label]);
    }
    expect(seen).toEqual([
      [2, 0.5, 50, 'Downloading Minecraft 1.20.1… 50%'],
      [2, 0.25, 45, 'Downloading Minecraft 1.20.1… 25%'],
      [3, 0.75, 75, 'Checking Forge… 75%'],
      // a later event of an earlier stage takes the bar back to that stage
      [1, 1, 40, 'Checking Java… 100%'],
      [4, 0, 80, 'Downloading Karrowmere… 0%'],
    ]);
  });

  it('a progress event on another screen keeps the boot record but updates progress', () => {
    s.screen = 'app';
    onProgress({ stage: 'mods', done: 1, total: 4 });
    expect(s.boot).toMatchObject({ step: 0, frac: 0 });
    expect(s.progress).toEqual({ stage: 'mods', done: 1, total: 4 });
  });
});

describe('sign-in', () => {
  let standIn;
  beforeEach(() => {
    standIn = freshStore({ hold: ['login'] });
    s.screen = 'login';
  });

  it('success: done, the player, expired cleared', async () => {
    s.expired = true;
    signIn();
    expect(s.login).toBe('waiting');
    standIn.release('login', PLAYER);
    await settle();
    expect(s).toMatchObject({ login: 'done', player: PLAYER, expired: false });
  });

  it.each([
    ['closing the window shows no error', 'Sign-in cancelled.', ''],
    ['another failure shows its message', 'XSTS: this account has no Xbox profile', 'XSTS: this account has no Xbox profile'],
  ])('%s', async (_, message, error) => {
    signIn();
    standIn.refuse('login', message);
    await settle();
    expect(s.login).toBe('idle');
    expect(s.loginError).toBe(error);
  });

  it('OPEN AGAIN: the first call\'s cancellation keeps the screen waiting; the new one finishes', async () => {
    signIn();
    signIn();
    standIn.refuse('login', 'Sign-in cancelled.');
    await settle();
    expect(s.login).toBe('waiting');
    standIn.release('login', PLAYER);
    await settle();
    expect(s.login).toBe('done');
  });

  it('CANCEL while waiting turns idle at once and closes the window', async () => {
    signIn();
    await cancelSignIn();
    expect(s.login).toBe('idle');
    await settle();
    expect(standIn.names()).toContain('cancel_login');
    standIn.refuse('login', 'Sign-in cancelled.');
    await settle();
    expect(s).toMatchObject({ login: 'idle', loginError: '' });
  });

  it('NOT YOU after signing in signs out and shows idle', async () => {
    signIn();
    standIn.release('login', PLAYER);
    await settle();
    await cancelSignIn();
    expect(standIn.names()).toContain('logout');
    expect(s).toMatchObject({ login: 'idle', player: null, screen: 'login' });
  });

  const HELD = { post: { matchId: 'm' }, profile: { wins: 3 }, board: [{}], crash: { at: 0, matchId: 'm' }, myVote: { id: 'o', v: { map: 'a' } } };
  const FORGOTTEN = { post: null, profile: null, board: [], crash: null, myVote: null };
  // The first player signed in on this page, or was signed in by the saved sign-in at start.
  const cameIn = {
    'signed in': async () => {
      signIn();
      standIn.release('login', PLAYER);
      await settle();
    },
    resumed: async () => {
      standIn.world.resume = structuredClone(PLAYER);
      await start();
      expect(s).toMatchObject({ screen: 'app', player: PLAYER });
    },
  };
  it.each([
    ['the same player keeps what the page showed', 'signed in', PLAYER, HELD],
    ['another player clears what belonged to the first', 'signed in', OTHER_PLAYER, FORGOTTEN],
    ['the same player keeps what the page showed', 'resumed', PLAYER, HELD],
    ['another player clears what belonged to the first', 'resumed', OTHER_PLAYER, FORGOTTEN],
  ])('signed out and in again: %s (first one %s)', async (_, how, next, after) => {
    await cameIn[how]();
    Object.assign(s, structuredClone(HELD));
    await signOut();
    // signing out leaves them until the next opening
    expect(s).toMatchObject({ player: null, ...HELD });
    signIn();
    standIn.release('login', next);
    await settle();
    expect(s).toMatchObject({ player: next, ...after });
  });

  it('another player signing in over an expired sign-in clears what belonged to the first', async () => {
    signIn();
    standIn.release('login', PLAYER);
    await settle();
    Object.assign(s, structuredClone(HELD), { expired: true });
    signInAgain();
    standIn.release('login', OTHER_PLAYER);
    await settle();
    expect(s).toMatchObject({ player: OTHER_PLAYER, expired: false, run: null, ...FORGOTTEN });
  });

  it('the expired overlay\'s button opens the sign-in screen already waiting', () => {
    Object.assign(s, { screen: 'app', expired: true });
    signInAgain();
    expect(s).toMatchObject({ screen: 'login', login: 'waiting', expired: false });
    expect(standIn.names()).toContain('login');
  });
});

describe('sign-out', () => {
  it('raises minSeq first, clears the Discord status before logout, then resets the player\'s state', async () => {
    vi.useFakeTimers();
    const standIn = freshStore({ resume: PLAYER });
    s.player = PLAYER;
    enterApp();
    await settle();
    standIn.hold('api');
    standIn.hold('logout');
    await vi.advanceTimersByTimeAsync(2000);
    // What the first poll sent before the sign-out does not count.
    const before = standIn.callsOf('set_presence').length;
    const namesBefore = standIn.names().length;
    Object.assign(s, { tab: 'lobbies', lobby: { id: 'l1' }, status: { lobby: { id: 'l1' } } });
    const out = signOut();
    // step 2 before step 3: the status is cleared while logout is still out
    expect(standIn.callsOf('set_presence').slice(before)).toEqual([{ status: null }]);
    expect(standIn.names().slice(namesBefore).filter((n) => n === 'set_presence' || n === 'logout'))
      .toEqual(['set_presence', 'logout']);
    const heldPoll = standIn.held.api.find((h) => h.args.path === '/api/launcher/me');
    heldPoll.resolve({ player: PLAYER, status: { lobby: { id: 'l1' } } });
    await settle();
    standIn.release('logout', null);
    await out;
    expect(s).toMatchObject({ screen: 'login', player: null, status: {}, tab: 'play', lobby: null });
    expect(standIn.callsOf('set_presence').slice(before)).toEqual([{ status: null }]);
    expect(w.minSeq).toBeGreaterThan(0);
  });

  it.each([
    ['an offer showing cancels the attention request', { offer: { id: 'o1' } }, [null]],
    ['no offer leaves the window alone', { queue: { queue: 'ranked_1v1' } }, []],
  ])('signing out with %s', async (_, status, requests) => {
    const standIn = freshStore({ resume: PLAYER });
    Object.assign(s, { player: PLAYER, screen: 'app', status });
    await signOut();
    expect(standIn.callsOf('plugin:window|request_user_attention').map((a) => a.value)).toEqual(requests);
  });
});
