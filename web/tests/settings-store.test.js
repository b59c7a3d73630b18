import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  changeLanguage, moveGame, openFolder, openTab, repair, retryBoot, s, setRegion, settingsView, toggleLadder,
} from '../src/lib/store/index.svelte.js';
import { PLAYER } from './support/standin.js';
import { freshStore, settle } from './support/store.js';

let standIn;
beforeEach(() => {
  standIn = freshStore();
  s.screen = 'app';
  s.tab = 'settings';
  s.player = { ...PLAYER };
  s.gameDir = '/old/Karrowmere/game';
});
afterEach(() => vi.unstubAllGlobals());

describe('moveGame', () => {
  it.each([
    ['moved', { answers: { move_game: '/mnt/big/Karrowmere/game' } }, '/mnt/big/Karrowmere/game',
      'Game moved. Checking the files…', true],
    ['cancelled in the picker', { answers: { move_game: null } }, '/old/Karrowmere/game', null, false],
    ['failed', { fail: { move_game: '/mnt/big/Karrowmere isn\'t empty' } }, '/old/Karrowmere/game',
      'Couldn’t move the game: /mnt/big/Karrowmere isn\'t empty', false],
    // The back end's own refusal while its game runs arrives the same way.
    ['refused by the back end', { fail: { move_game: 'close the game first' } }, '/old/Karrowmere/game',
      'Couldn’t move the game: close the game first', false],
  ])('%s', async (_, options, dir, toastText, repaired) => {
    Object.assign(standIn.answers, options.answers ?? {});
    Object.assign(standIn.fail, options.fail ?? {});
    standIn.hold('install');
    const done = moveGame();
    expect(s.moving).toBe(true);
    await done;
    expect(s.moving).toBe(false);
    expect(s.gameDir).toBe(dir);
    expect(s.toast).toBe(toastText);
    expect(s.screen).toBe(repaired ? 'boot' : 'app');
    expect(standIn.callsOf('install')).toHaveLength(repaired ? 1 : 0);
  });

  it('is refused while a game runs', async () => {
    s.gameRunning = true;
    await moveGame();
    expect(standIn.names()).not.toContain('move_game');
    expect(s.toast).toBe('Close Minecraft first.');
    expect(s.moving).toBeFalsy();
  });

  // Only a running game stops the move here; anything else is for the back end to refuse.
  it.each([
    ['a solo game starts', { solo: true }],
    ['queued', { status: { queue: { queue: 'ranked_1v1' } } }],
    ['a match starts', { status: { match: { matchId: 'm1' } } }],
  ])('goes ahead while %s', async (_, fields) => {
    Object.assign(s, fields);
    standIn.answers.move_game = null;
    await moveGame();
    expect(standIn.callsOf('move_game')).toHaveLength(1);
    expect(s.toast).toBeNull();
  });

  it('a second click while moving does nothing', async () => {
    standIn.hold('move_game');
    const first = moveGame();
    await moveGame();
    expect(standIn.callsOf('move_game')).toHaveLength(1);
    standIn.release('move_game', null);
    await first;
  });
});

describe('repair', () => {
  it('runs on the boot screen and returns to the play tab', async () => {
    standIn.hold('install');
    const done = repair();
    expect(s.screen).toBe('boot');
    expect(s.boot).toEqual({ step: 1, frac: 0, detail: 'VERIFYING GAME FILES', failed: false, repair: true });
    standIn.release('install');
    await done;
    expect([s.screen, s.tab]).toEqual(['app', 'play']);
  });

  it('a failure stays on the boot screen, and its retry repairs again', async () => {
    standIn.fail.install = 'sha1 mismatch for forge.jar';
    await repair();
    expect(s.screen).toBe('boot');
    expect(s.boot).toMatchObject({ failed: true, repair: true, detail: 'SHA1 MISMATCH FOR FORGE.JAR' });
    delete standIn.fail.install;
    await retryBoot();
    expect(standIn.callsOf('install')).toHaveLength(2);
    expect(standIn.names()).not.toContain('boot');
    expect([s.screen, s.tab]).toEqual(['app', 'play']);
  });

  // The boot screen shows until the repair ends; it does not wait for the game.
  it.each([
    ['a game runs', { gameRunning: true }],
    ['the game folder moves', { moving: true }],
    ['queued', { status: { queue: { queue: 'unranked_2v2' } } }],
    ['an offer is open', { status: { offer: { id: 'o1' } } }],
  ])('runs while %s', async (_, fields) => {
    Object.assign(s, fields);
    standIn.hold('install');
    const done = repair();
    expect([s.screen, s.boot.repair, s.toast]).toEqual(['boot', true, null]);
    expect(standIn.callsOf('install')).toHaveLength(1);
    standIn.release('install');
    await done;
    expect([s.screen, s.tab]).toEqual(['app', 'play']);
  });
});

describe('language', () => {
  it('stores the code and reloads', () => {
    const reload = vi.fn();
    vi.stubGlobal('location', { reload });
    expect(changeLanguage('de')).toBe(true);
    expect(localStorage.getItem('kam.lang')).toBe('de');
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('is refused while a game runs: the reload would lose it', () => {
    const reload = vi.fn();
    vi.stubGlobal('location', { reload });
    s.gameRunning = true;
    expect(changeLanguage('de')).toBe(false);
    expect(reload).not.toHaveBeenCalled();
    expect(localStorage.getItem('kam.lang')).toBeNull();
    expect(s.toast).toBe('Close Minecraft first.');
  });
});

describe('the ladder choice', () => {
  it.each([
    [false, { optOut: true }],
    [true, { optOut: false }],
    [undefined, { optOut: true }],
  ])('optOut %s sends %j and polls', async (optOut, body) => {
    s.player.optOut = optOut;
    standIn.site.replies['POST /api/launcher/settings'] = null;
    expect(await toggleLadder()).toBe(true);
    await settle();
    expect(standIn.site.log.find((r) => r.path === '/api/launcher/settings')).toEqual({
      method: 'POST', path: '/api/launcher/settings', body,
    });
    expect(standIn.site.log.some((r) => r.path === '/api/launcher/me')).toBe(true);
    expect(s.toast).toBeNull();
  });

  it('a failure shows its message and keeps the toggle', async () => {
    s.player.optOut = false;
    await toggleLadder();
    expect(s.toast).toBe('not_found');
    expect(s.player.optOut).toBe(false);
  });
});

describe('folders and the region', () => {
  it.each([
    ['', '/old/Karrowmere/game'],
    ['mods', '/old/Karrowmere/game/mods'],
    ['shaderpacks', '/old/Karrowmere/game/shaderpacks'],
  ])('opening %j opens %s', async (sub, target) => {
    openFolder(sub);
    await settle();
    expect(standIn.callsOf('open')).toEqual([{ target }]);
  });

  it('a refused folder shows the message', async () => {
    standIn.fail.open = 'no such folder';
    openFolder('resourcepacks');
    await settle();
    expect(s.toast).toBe('no such folder');
  });

  it('a region chip sets both the default and the current region', () => {
    setRegion('na');
    expect([s.defRegion, s.region]).toEqual(['na', 'na']);
    expect(localStorage.getItem('kam.defRegion')).toBe('"na"');
    expect(localStorage.getItem('kam.region')).toBe('"na"');
  });

  it('opening the tab counts the packs', async () => {
    standIn.answers.pack_counts = [1, 0, 12];
    openTab('settings');
    await settle();
    expect(s.packs).toEqual([1, 0, 12]);
  });
});

describe('settings view states', () => {
  it.each([
    ['all off', { fullscreen: false, closeOnLaunch: false, discordPresence: false, optOut: true }, [false, false, false, false]],
    ['all on', { fullscreen: true, closeOnLaunch: true, discordPresence: true, optOut: false }, [true, true, true, true]],
    ['ladder follows the opt-out', { fullscreen: true, closeOnLaunch: false, discordPresence: true, optOut: true },
      [true, false, true, false]],
  ])('switches: %s', (_, f, on) => {
    Object.assign(s, { fullscreen: f.fullscreen, closeOnLaunch: f.closeOnLaunch, discordPresence: f.discordPresence });
    s.player = { ...PLAYER, optOut: f.optOut };
    const v = settingsView;
    expect([v.fullscreen, v.hide, v.presence, v.ladder]).toEqual(on);
  });

  it('one resolution and one region chosen', () => {
    s.res = settingsView.resolutions[1].key;
    s.regions = [{ code: 'eu' }, { code: 'na' }];
    s.defRegion = 'na';
    expect(settingsView.resolutions.filter((c) => c.selected).map((c) => c.key)).toEqual([s.res]);
    expect(settingsView.regions.map((r) => [r.code, r.selected])).toEqual([['eu', false], ['na', true]]);
  });
});
