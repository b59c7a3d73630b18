import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  bannerAction, checkUpdates, enterApp, frameView, openTab, restartForUpdate, s, view,
} from '../src/lib/store/index.svelte.js';
import { PLAYER, VERSION_DOC } from './support/standin.js';
import { freshStore, settle } from './support/store.js';

let standIn;
beforeEach(() => {
  standIn = freshStore();
  Object.assign(s, { screen: 'app', player: PLAYER, ver: structuredClone(VERSION_DOC), info: { version: '0.1.27' } });
});
afterEach(() => vi.useRealTimers());

describe('banner', () => {
  it.each([
    ['none', {}, null],
    ['required beats everything', { info: { required: true, version: '0.1.20', update: '0.1.28' }, down: true, status: { punishment: { type: 'ban' } } }, 'required'],
    ['punishment beats offline', { down: true, status: { punishment: { type: 'ban' } } }, 'punishment'],
    ['offline beats an update', { down: true, modUpdate: 'mods', info: { update: '0.1.28' } }, 'offline'],
    ['an update', { modUpdate: '1.2' }, 'available'],
  ])('%s', (_, state, kind) => {
    Object.assign(s, state);
    expect(frameView.banner?.kind ?? null).toBe(kind);
  });

  it.each([
    ['a launcher update', { info: { update: '0.1.28' } }, 'Launcher V0.1.28 is out. Restart the launcher to install it.'],
    ['a mod update', { modUpdate: 'mods' }, 'A game mod update is out. Restart the launcher to install it.'],
    ['a pack version', { modUpdate: 'b7' }, 'Karrowmere B7 is out. Restart the launcher to install it.'],
    ['a bare punishment', { status: { punishment: { type: 'queue_ban' } } }, 'No reason given.'],
  ])('body of %s', (_, state, body) => {
    Object.assign(s, state);
    expect(frameView.banner.body).toBe(body);
  });

  it('a punishment title: the first "_" a blank, upper case; no button', () => {
    s.status = { punishment: { type: 'queue_ban_x', reason: 'Leaving matches' } };
    expect(frameView.banner).toMatchObject({ title: 'QUEUE BAN_X', body: 'Leaving matches', button: null });
  });

  it('offline with an update: the button checks again instead of restarting', async () => {
    Object.assign(s, { down: true, modUpdate: 'mods' });
    bannerAction();
    await settle();
    expect(s.toast).toBe('Checking again…');
    expect(standIn.names()).not.toContain('restart');
    expect(standIn.site.log.some((r) => r.path === '/api/launcher/me')).toBe(true);
  });
});

describe('restartForUpdate', () => {
  it.each([
    ['queued', { status: { queue: { queue: 'ranked_1v1' } } }, 'Finish your game or leave the queue first.'],
    ['a game runs', { gameRunning: true }, 'Finish your game or leave the queue first.'],
    // Only a running game or a queue entry holds the restart back.
    ['a launch is out', { playPending: true }, null],
    ['a folder move runs', { moving: true }, null],
    ['free', {}, null],
  ])('%s', async (_, state, toastText) => {
    Object.assign(s, state);
    restartForUpdate();
    await settle();
    expect(s.toast).toBe(toastText);
    expect(standIn.names().includes('restart')).toBe(toastText === null);
  });
});

describe('checkUpdates', () => {
  const changeMods = (mods) => {
    standIn.site.ver = { ...VERSION_DOC, mods };
  };

  it('idle, at most one timed check per 600000 ms; queued, every 60000 ms', async () => {
    vi.useFakeTimers();
    enterApp();
    await settle();
    const checks = () => standIn.callsOf('boot').length;
    await vi.advanceTimersByTimeAsync(20 * 60000);
    expect(checks()).toBe(2);
    standIn.site.queue();
    await vi.advanceTimersByTimeAsync(2000);
    const before = checks();
    await vi.advanceTimersByTimeAsync(3 * 60000);
    expect(checks() - before).toBe(3);
  });

  it.each([
    ['one sha256 differs', [{ file: 'karrowmere-0.9.3.jar', sha256: '9'.repeat(64) }, VERSION_DOC.mods[1]], 'mods'],
    ['a new pack file', [{ file: 'karrowmere-0.9.4b.jar', sha256: '1'.repeat(64) }, VERSION_DOC.mods[1]], '0.9.4b'],
    ['no pack file any more', [VERSION_DOC.mods[1]], 'mods'],
    ['the same list', VERSION_DOC.mods, null],
  ])('%s gives modUpdate %s', async (_, mods, update) => {
    changeMods(mods);
    await checkUpdates(true);
    expect(s.modUpdate).toBe(update);
    expect(s.ver.mods).toEqual(VERSION_DOC.mods);
  });

  it('a mod update takes a queued player out of the queue with a toast', async () => {
    standIn.site.queue();
    s.status = structuredClone(standIn.site.status);
    changeMods([VERSION_DOC.mods[1]]);
    await checkUpdates(false);
    await settle();
    expect(standIn.site.log.some((r) => r.method === 'DELETE' && r.path === '/api/launcher/queue')).toBe(true);
    expect(s.toast).toBe('A game update is out. Restart the launcher to install it.');
  });

  it('leaves a lobby by its encoded id', async () => {
    s.status = { lobby: { id: 'a/b c' } };
    s.lobby = { id: 'a/b c' };
    changeMods([VERSION_DOC.mods[1]]);
    await checkUpdates(true);
    expect(standIn.site.log.some((r) => r.path === '/api/launcher/lobbies/a%2Fb%20c/leave')).toBe(true);
    expect(s.lobby).toBeNull();
  });

  it.each([
    ['queued, an offer came meanwhile: the queue is left', { queue: { queue: 'ranked_1v1' } },
      { queue: { queue: 'ranked_1v1' }, offer: { id: 'o1' } }, 1, 'A game update is out. Restart the launcher to install it.'],
    ['an offer, gone meanwhile: the player stays queued', { queue: { queue: 'ranked_1v1' }, offer: { id: 'o1' } },
      { queue: { queue: 'ranked_1v1' } }, 0, null],
    ['queued, the queue gone meanwhile: the queue is left all the same', { queue: { queue: 'ranked_1v1' } },
      {}, 1, 'A game update is out. Restart the launcher to install it.'],
    ['in a lobby, gone meanwhile: the lobby is left all the same', { lobby: { id: 'l1' } },
      {}, 1, 'A game update is out. Restart the launcher to install it.'],
  ])('decides on the status as it was when the check began: %s', async (_, began, meanwhile, leaves, toast) => {
    s.status = began;
    changeMods([VERSION_DOC.mods[1]]);
    standIn.hold('boot');
    const check = checkUpdates(false);
    s.status = meanwhile;
    standIn.release('boot', { version: '0.1.27' });
    await check;
    expect(s.modUpdate).toBe('mods');
    const left = standIn.site.log.filter((r) => r.method === 'DELETE' || r.path.endsWith('/leave'));
    expect(left).toHaveLength(leaves);
    expect(s.toast).toBe(toast);
  });

  it('failures leave info and modUpdate as they were; a quick result is merged', async () => {
    standIn.fail.boot = 'offline';
    standIn.site.replies['GET /api/launcher/version'] = { $status: 500, body: null };
    await checkUpdates(true);
    expect(s.info).toEqual({ version: '0.1.27' });
    delete standIn.fail.boot;
    standIn.answers.boot = { update: '0.1.28' };
    await checkUpdates(true);
    expect(s.info).toEqual({ version: '0.1.27', update: '0.1.28' });
    expect(s.modUpdate).toBeNull();
  });
});

describe('frame views', () => {
  it('file status: updating, launcher update needed, ready', () => {
    s.progress = { stage: 'mods', done: 1, total: 3 };
    expect(frameView.files).toEqual({ text: 'UPDATING FILES… 33%', state: 'updating' });
    s.progress = { stage: 'mods', done: 0, total: 0 };
    expect(frameView.files.text).toBe('UPDATING FILES… 0%');
    s.progress = { stage: 'done', done: 1, total: 1 };
    expect(frameView.files).toEqual({ text: 'KAM 0.9.3 · READY', state: 'ready' });
    s.info = { required: true };
    expect(frameView.files).toEqual({ text: 'LAUNCHER UPDATE NEEDED', state: 'required' });
    s.info = null;
    s.ver = null;
    expect(frameView.files.text).toBe('GAME FILES · READY');
    expect(frameView.engine).toBe('FORGE 47.4.0 · JAVA 17');
  });

  it('tags: live count, leaderboard SOON while ranked play is off', () => {
    s.live = [{}, {}];
    s.ver = { rankedEnabled: false };
    const tag = (id) => frameView.nav.find((n) => n.id === id).tag;
    expect(tag('live')).toBe('2');
    expect(tag('leaderboard')).toBe('SOON');
    s.ver = { rankedEnabled: true };
    expect(tag('leaderboard')).toBe('');
  });

  it('view values read missing records safely', () => {
    Object.assign(s, { player: null, status: null, ver: null, info: null, queues: null, live: null });
    expect(view.name).toBe('');
    expect(view.inQueue).toBe(false);
    expect(frameView.nav).toHaveLength(6);
    expect(frameView.banner).toBeNull();
  });

  it('openTab loads what the tab needs, with the uuid encoded', async () => {
    s.player = { ...PLAYER, uuid: 'a/b' };
    openTab('leaderboard');
    await settle();
    const paths = standIn.site.log.map((r) => r.path);
    expect(paths).toContain('/api/launcher/profile/a%2Fb');
    expect(paths).toContain('/api/launcher/leaderboard?limit=100');
    openTab('settings');
    await settle();
    expect(standIn.names()).toContain('pack_counts');
  });

  it.each(['play', 'live', 'settings'])('opening the %s tab closes the region menu', (tab) => {
    s.regionOpen = true;
    openTab(tab);
    expect(s).toMatchObject({ tab, regionOpen: false });
  });
});
