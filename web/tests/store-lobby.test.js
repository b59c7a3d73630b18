import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createOnServer, enterApp, enterLobby, hostPeerToPeer, joinByCode, joinTyped, leaveLobby,
  lobbyAct, lobbyView, onGameExit, playSolo, poll, pollLobby, pressMap, s,
  registerListeners, setSize, startLobby, kick, makeHost, startTutorial, stopWatching, tick, toggleReady, typeCode, w, watch, copyCode,
} from '../src/lib/store/index.svelte.js';
import { OTHER_PLAYER, PLAYER, httpStatus } from './support/standin.js';
import { freshStore, settle } from './support/store.js';

const T0 = Date.parse('2030-05-01T12:00:00.000Z');
const OPTS = { ram: 6, width: 1920, height: 1080, fullscreen: false };
const MAP = { folder: 'ashen_pass', name: 'Ashen Pass', image: '/maps/ashen_pass.png', modes: ['1v1', '2v2'] };

let standIn;
let site;

// The project site's lobby service, played on the stand-in: creation, joining and the actions.
// `skew` puts the site's clock ahead of (or behind) the page's.
function lobbyService({ skew = 0 } = {}) {
  const serverNow = () => new Date(Date.now() + skew).toISOString();
  const stamp = () => ({ ...site.lobby, now: serverNow() });
  const me = () => site.lobby.members.find((m) => m.uuid === site.player.uuid);
  const make = (body) => {
    site.enterLobby({
      id: 'lobby-1', code: 'K7Q2ZD', hostUuid: site.player.uuid, size: 4, mode: '2v2', map: null,
      region: body?.region ?? 'eu', public: false, fogOfWar: false, lockAlliances: false,
      coCommanders: false, soldiersPerTeam: 0,
      members: [{ uuid: site.player.uuid, name: site.player.name, team: 0, ready: false }],
    });
    return stamp();
  };
  Object.assign(site.replies, {
    'POST /api/launcher/lobbies': (body) => make(body),
    'POST /api/launcher/lobbies/join': (body) => (body?.code === 'K7Q2ZD' || body?.id === 'lobby-1' ? make(body)
      : httpStatus(404, { error: 'lobby_not_found' })),
    'POST /api/launcher/lobbies/lobby-1/settings': (body) => {
      Object.assign(site.lobby, body);
      if (body.mode) site.lobby.size = Number(body.mode[0]) * 2;
      return stamp();
    },
    'POST /api/launcher/lobbies/lobby-1/ready': (body) => {
      me().ready = body.ready;
      return stamp();
    },
    'POST /api/launcher/lobbies/lobby-1/start': () => {
      site.lobby.startAt = new Date(Date.now() + skew + 3000).toISOString();
      return stamp();
    },
    'POST /api/launcher/lobbies/lobby-1/cancel': () => {
      delete site.lobby.startAt;
      return stamp();
    },
    'GET /api/launcher/lobbies/lobby-1': () => (site.lobby ? stamp() : httpStatus(404, { error: 'not_found' })),
  });
}

// The lobby's countdown ended: the service turns it into a match.
function lobbyBecomesMatch() {
  delete site.status.lobby;
  site.lobby = null;
  site.match({
    matchId: 'm-77', state: 'READY', role: 'player', connected: false, host: 'eu-3.karrowmere.example',
    port: 25571, ranked: false, map: 'ashen_pass', mode: '1v1', region: 'eu', instance: 'eu-3',
    players: [{ name: PLAYER.name, team: 0 }, { name: OTHER_PLAYER.name, team: 1 }],
  });
}

async function created() {
  await createOnServer();
  await settle();
}

async function inApp() {
  enterApp();
  await settle(60);
}

const posts = (path) => site.log.filter((r) => r.method === 'POST' && r.path === path);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  standIn = freshStore();
  site = standIn.site;
  site.maps = [MAP];
  registerListeners();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('a lobby from creation to its match', () => {
  it.each([
    ['server clock ahead', 5000],
    ['server clock behind', -7000],
  ])('create, set up, ready, count down, match, play (%s)', async (_, skew) => {
    lobbyService({ skew });
    s.region = 'eu';
    await inApp();

    await createOnServer();
    await settle();
    expect(posts('/api/launcher/lobbies')[0].body).toEqual({ region: 'eu' });
    expect(s.tab).toBe('lobbies');
    expect(lobbyView.room.isHost).toBe(true);
    expect(lobbyView.room.start.sub).toEqual(['lobby.needMore', { n: 1 }]);

    await setSize(2);
    expect(posts('/api/launcher/lobbies/lobby-1/settings').at(-1).body).toEqual({ mode: '1v1', map: null });
    await pressMap(MAP);
    expect(posts('/api/launcher/lobbies/lobby-1/settings').at(-1).body).toEqual({ map: 'ashen_pass', mode: '1v1' });
    expect(lobbyView.room.map.name).toBe('Ashen Pass');

    // A second player joins, not ready yet: the host cannot start.
    site.lobby.members.push({ uuid: OTHER_PLAYER.uuid, name: OTHER_PLAYER.name, team: 0, ready: false });
    await vi.advanceTimersByTimeAsync(1000);
    expect(lobbyView.room.start.sub).toEqual(['lobby.notReadyCount', { n: 1 }]);
    await startLobby();
    expect(posts('/api/launcher/lobbies/lobby-1/start')).toHaveLength(0);

    site.lobby.members[1].ready = true;
    await vi.advanceTimersByTimeAsync(1000);
    expect(lobbyView.room.canStart).toBe(true);
    await startLobby();
    await settle();
    expect(posts('/api/launcher/lobbies/lobby-1/start')).toHaveLength(1);

    // The countdown follows the server's deadline whatever the page clock's offset.
    const seen = [];
    for (let i = 0; i < 14; i++) {
      tick();
      if (seen.at(-1) !== lobbyView.countdownText) seen.push(lobbyView.countdownText);
      await vi.advanceTimersByTimeAsync(250);
    }
    expect(seen).toEqual(['Starting in 3…', 'Starting in 2…', 'Starting in 1…', 'Starting…']);

    lobbyBecomesMatch();
    await vi.advanceTimersByTimeAsync(2000);
    await settle(40);
    expect(s.lobby).toBeNull();
    expect(standIn.callsOf('install')).toContainEqual({ quick: true });
    expect(standIn.callsOf('play')).toEqual([
      { host: 'eu-3.karrowmere.example', port: 25571, ranked: false, opts: OPTS },
    ]);
    expect(s.gameRunning).toBe(true);
  });
});

describe('joining by code', () => {
  it('an 8-character code of a peer-to-peer game starts the game with it as join code', async () => {
    await inApp();
    site.replies['GET /api/p2p/ABCD1234'] = { type: 'p2p', code: 'ABCD1234' };
    expect(typeCode('abcd-1234xyz')).toBe('ABCD1234');
    await joinTyped();
    await settle();
    expect(standIn.callsOf('play')).toEqual([{ opts: { ...OPTS, tutorial: false }, join: 'ABCD1234' }]);
    expect(s.solo).toBe(true);
    expect(s.joinLobbyCode).toBe('');
    // The game ends: free play is over, no rejoin and no leave.
    onGameExit();
    expect(s.solo).toBe(false);
    expect(s.crash).toBeNull();
  });

  it.each([
    ['a code of an official lobby joins by the reply\'s lobby code',
      { type: 'network', code: 'K7Q2ZD' }, [{ code: 'K7Q2ZD' }], 0, null],
    ['an unknown code', httpStatus(404, { error: 'not_found' }), [], 0, 'No game with that code.'],
    ['another lookup failure shows its text', httpStatus(503), [], 0, 'HTTP 503'],
    // The codes of the reply go on as they came: the site and `play` refuse what is wrong.
    ['a lobby code the site does not know', { type: 'network', code: 'K7' }, [{ code: 'K7' }], 0, 'lobby_not_found'],
    ['a join code the back end refuses', { type: 'p2p', code: 'AB-12' }, [], 1, 'Couldn’t start Minecraft: bad game code'],
  ])('%s', async (_, reply, joins, plays, toastText) => {
    lobbyService();
    await inApp();
    site.replies['GET /api/p2p/QWERTY12'] = reply;
    await joinByCode('QWERTY12');
    await settle();
    expect(posts('/api/launcher/lobbies/join').map((r) => r.body)).toEqual(joins);
    expect(standIn.callsOf('play')).toHaveLength(plays);
    expect(s.toast).toBe(toastText);
  });

  it('a 6-character code joins the lobby directly; 7 characters do nothing', async () => {
    lobbyService();
    await inApp();
    typeCode('k7q2zd');
    await joinTyped();
    await settle();
    expect(posts('/api/launcher/lobbies/join').map((r) => r.body)).toEqual([{ code: 'K7Q2ZD' }]);
    expect(s.lobby.id).toBe('lobby-1');
    typeCode('ABCDEFG');
    expect(lobbyView.browser.codeOk).toBe(false);
  });
});

describe('entering and leaving', () => {
  it('a failed queue leave is toasted and the entry goes on: the service decides', async () => {
    lobbyService();
    site.queue();
    await inApp();
    site.replies['DELETE /api/launcher/queue'] = httpStatus(500, { error: 'queue busy' });
    await enterLobby('/api/launcher/lobbies/join', { code: 'K7Q2ZD' });
    const order = site.log.filter((r) => r.method !== 'GET').map((r) => `${r.method} ${r.path}`);
    expect(order).toEqual(['DELETE /api/launcher/queue', 'POST /api/launcher/lobbies/join']);
    expect(s.toast).toBe('queue busy');
    expect(s.lobby?.id).toBe('lobby-1');
  });

  it('entering polls the status once, through the entry\'s own act', async () => {
    lobbyService();
    await inApp();
    const polls = () => site.log.filter((r) => r.path === '/api/launcher/me').length;
    const before = polls();
    await created();
    expect(s.lobby?.id).toBe('lobby-1');
    expect(polls() - before).toBe(1);
  });

  it('a status poll asked before the leave does not bring the room back', async () => {
    lobbyService();
    await inApp();
    await created();
    await vi.advanceTimersByTimeAsync(2000);
    expect(s.status.lobby).toEqual({ id: 'lobby-1' });

    standIn.hold('api');
    const early = poll();
    const leaving = leaveLobby();
    await settle();
    // The leave answers first; the early poll still names the lobby.
    const held = standIn.held.api;
    const leave = held.findIndex((h) => h.args.path.endsWith('/leave'));
    const [leaveCall] = held.splice(leave, 1);
    delete site.status.lobby;
    site.lobby = null;
    leaveCall.resolve(null);
    await settle();
    held.find((h) => h.args.path === '/api/launcher/me')
      .resolve({ player: site.player, status: { lobby: { id: 'lobby-1' } } });
    standIn.unhold('api');
    for (const h of held.splice(0)) h.resolve(standIn.site.route(h.args.method, h.args.path, h.args.body));
    await Promise.all([early, leaving]);
    await settle(40);
    expect(s.status.lobby).toBeUndefined();
    await pollLobby();
    expect(s.lobby).toBeNull();
  });

  it('the host leaving hands over with a toast; leaving alone shows none', async () => {
    lobbyService();
    await inApp();
    await created();
    site.lobby.members.push({ uuid: OTHER_PLAYER.uuid, name: OTHER_PLAYER.name, team: 0, ready: false });
    await pollLobby();
    await leaveLobby();
    expect(s.toast).toBe(`You left. ${OTHER_PLAYER.name} is the new host.`);
    expect(s.lobby).toBeNull();

    s.toast = null;
    await created();
    await leaveLobby();
    expect(s.toast).toBeNull();
  });
});

describe('a second press while the first is out sends its own request', () => {
  const other = { uuid: OTHER_PLAYER.uuid, name: OTHER_PLAYER.name, team: 1, ready: true };
  it.each([
    ['enter', false, () => enterLobby('/api/launcher/lobbies/join', { code: 'K7Q2ZD' }), '/api/launcher/lobbies/join'],
    ['leave', true, () => leaveLobby(), '/api/launcher/lobbies/lobby-1/leave'],
    ['start', true, () => startLobby(), '/api/launcher/lobbies/lobby-1/start'],
    ['kick', true, () => kick(other), '/api/launcher/lobbies/lobby-1/kick'],
    ['make host', true, () => makeHost(other), '/api/launcher/lobbies/lobby-1/host'],
    ['ready', true, () => toggleReady(), '/api/launcher/lobbies/lobby-1/ready'],
  ])('%s', async (_, inside, press, path) => {
    lobbyService();
    site.replies['POST /api/launcher/lobbies/lobby-1/kick'] = null;
    site.replies['POST /api/launcher/lobbies/lobby-1/host'] = null;
    await inApp();
    if (inside) {
      await created();
      Object.assign(site.lobby, { size: 2, mode: '1v1', map: 'ashen_pass' });
      site.lobby.members.push(other);
      await pollLobby();
    }
    standIn.hold('api');
    const first = press();
    const second = press();
    await settle();
    standIn.unhold('api');
    while (standIn.held.api?.length) {
      standIn.release('api');
      await settle();
    }
    await Promise.all([first, second]);
    expect(posts(path)).toHaveLength(2);
  });
});

describe('the room', () => {
  it('right after a kick the player has no seat: the ready button sends nothing', async () => {
    lobbyService();
    await inApp();
    await created();
    site.lobby.hostUuid = OTHER_PLAYER.uuid;
    site.lobby.members = [{ uuid: OTHER_PLAYER.uuid, name: OTHER_PLAYER.name, team: 0, ready: false }];
    await pollLobby();
    expect(lobbyView.room.me).toBeNull();
    expect(lobbyView.room.canReady).toBe(false);
    await toggleReady();
    expect(posts('/api/launcher/lobbies/lobby-1/ready')).toHaveLength(0);
  });

  it.each([
    ['a copy that succeeded', () => Promise.resolve(), true],
    ['a refused copy', () => Promise.reject(new Error('denied')), false],
  ])('COPIED shows only after %s', async (_, writeText, copied) => {
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    lobbyService();
    await inApp();
    await created();
    await copyCode();
    expect(s.lobbyCopied).toBe(copied);
    await vi.advanceTimersByTimeAsync(1500);
    expect(s.lobbyCopied).toBe(false);
  });

  it('the countdown first reads its whole span, though the last tick was 200 ms ago', async () => {
    lobbyService({ skew: 5000 });
    await inApp();
    await created();
    site.lobby.members.push({ uuid: OTHER_PLAYER.uuid, name: OTHER_PLAYER.name, team: 0, ready: true });
    s.now = Date.now() - 200;
    await lobbyAct('start');
    expect(lobbyView.countdownText).toBe('Starting in 3…');
  });

  it('a refresh refused once the countdown ended in a match toasts and keeps the room until the status poll drops it', async () => {
    lobbyService();
    await inApp();
    await created();
    await vi.advanceTimersByTimeAsync(2000);
    site.lobby.members.push({ uuid: OTHER_PLAYER.uuid, name: OTHER_PLAYER.name, team: 0, ready: true });
    await lobbyAct('start');
    await settle();
    lobbyBecomesMatch();
    site.replies['GET /api/launcher/lobbies/lobby-1'] = httpStatus(404, { error: 'lobby_not_found' });
    s.toast = null;
    const polls = () => site.log.filter((r) => r.path === '/api/launcher/me').length;
    const before = polls();
    await pollLobby();
    await settle();
    // no status poll of its own: the room stays until the regular poll
    expect([s.toast, s.lobby?.id, polls()]).toEqual(['lobby_not_found', 'lobby-1', before]);
    await poll();
    await settle();
    expect(s.lobby).toBeNull();
    expect(s.status.match?.matchId).toBe('m-77');
  });

  it('failed refreshes during a countdown toast at each refresh and keep the lobby', async () => {
    lobbyService();
    await inApp();
    await created();
    await vi.advanceTimersByTimeAsync(2000);
    site.lobby.members.push({ uuid: OTHER_PLAYER.uuid, name: OTHER_PLAYER.name, team: 0, ready: true });
    await lobbyAct('start');
    site.replies['GET /api/launcher/lobbies/lobby-1'] = httpStatus(502, { error: 'lobby service down' });
    const toasts = [];
    for (let i = 0; i < 3; i++) {
      s.toast = null;
      await pollLobby();
      toasts.push(s.toast);
    }
    expect(toasts).toEqual(['lobby service down', 'lobby service down', 'lobby service down']);
    expect(s.lobby.startAt).toBeDefined();
    // Outside a countdown a failed refresh closes the room silently.
    await lobbyAct('cancel');
    s.toast = null;
    await pollLobby();
    expect(s.lobby).toBeNull();
    expect(s.toast).toBeNull();
  });
});

describe('free-play guards hold on every launch path', () => {
  const LIVE = { matchId: 'live-1', map: 'ashen_pass', mode: '2v2', ranked: false, spectators: 0, maxSpectators: 4, players: [] };
  const paths = {
    solo: () => playSolo(),
    tutorial: () => startTutorial(),
    'peer-to-peer host': () => hostPeerToPeer(),
    'peer-to-peer join': () => joinByCode('ABCD1234'),
    'lobby start': () => startLobby(),
    watch: () => watch(LIVE),
  };
  const gameOn = {
    'a game running': () => { s.gameRunning = true; },
    'a play pending': () => { s.playPending = true; },
  };
  const updatePending = { 'an update pending': () => { s.modUpdate = 'mods'; } };
  // The service decides these: each path sends its request.
  const others = {
    'the solo flag alone': () => { s.solo = true; },
    queued: () => site.queue(),
    'an offer': () => site.offer({ id: 'o-1', players: 2 }),
    'a match without a server yet': () => site.match({ matchId: 'm-9', state: 'READY', role: 'player', connected: false, players: [] }),
  };
  // Only free play stops for a game of its own; a lobby start and WATCH leave that to the service.
  const freePlay = ['solo', 'tutorial', 'peer-to-peer host', 'peer-to-peer join'];
  const serviceDecides = ['lobby start', 'watch'];
  const refusing = { ...gameOn, ...updatePending };
  const cross = (names, conditions) => names.flatMap((p) => Object.keys(conditions).map((c) => [p, c]));
  const sent = () => ({
    play: standIn.callsOf('play').length,
    watch: posts('/api/launcher/live/live-1/watch').length,
    start: posts('/api/launcher/lobbies/lobby-1/start').length,
  });
  const expected = (path) => ({
    play: ['lobby start', 'watch'].includes(path) ? 0 : 1,
    watch: path === 'watch' ? 1 : 0,
    start: path === 'lobby start' ? 1 : 0,
  });

  async function pressWith(path, condition) {
    lobbyService();
    site.replies['GET /api/p2p/ABCD1234'] = { type: 'p2p', code: 'ABCD1234' };
    site.replies['POST /api/launcher/live/live-1/watch'] = null;
    await inApp();
    if (path === 'lobby start') {
      await created();
      site.lobby.members.push({ uuid: OTHER_PLAYER.uuid, name: OTHER_PLAYER.name, team: 0, ready: true });
      site.lobby.map = 'random';
      await pollLobby();
      expect(lobbyView.room.canStart).toBe(true);
    }
    condition();
    await vi.advanceTimersByTimeAsync(2000);
    await paths[path]();
    await settle();
  }

  it.each([...cross(freePlay, refusing), ...cross(serviceDecides, updatePending)])('%s refused with %s', async (path, condition) => {
    await pressWith(path, refusing[condition]);
    expect(sent()).toEqual({ play: 0, watch: 0, start: 0 });
  });

  it.each([...cross(Object.keys(paths), others), ...cross(serviceDecides, gameOn)])('%s goes out with %s', async (path, condition) => {
    await pressWith(path, { ...others, ...gameOn }[condition]);
    expect(sent()).toEqual(expected(path));
    expect(s.toast === null || s.toast.startsWith('Opening')).toBe(true);
  });

  it('free play in a lobby starts the game; pressed again while it runs, nothing happens', async () => {
    lobbyService();
    await inApp();
    await created();
    await playSolo();
    await settle();
    expect(standIn.callsOf('play')).toHaveLength(1);
    expect(s.toast).toBeNull();
    expect(s.gameRunning).toBe(true);
    await playSolo();
    expect(standIn.callsOf('play')).toHaveLength(1);
    expect(s.toast).toBeNull();
  });

  it('WATCH runs no update check: it goes out, and only an update already pending stops it', async () => {
    await inApp();
    site.replies['POST /api/launcher/live/live-1/watch'] = null;
    site.ver = { ...site.ver, mods: [{ file: 'karrowmere-0.9.4.jar', sha256: '9'.repeat(64) }] };
    s.ver = { mods: [{ file: 'karrowmere-0.9.3.jar', sha256: '1'.repeat(64) }] };
    const before = { boot: standIn.callsOf('boot').length, version: site.log.filter((r) => r.path === '/api/launcher/version').length };
    await watch(LIVE);
    expect(standIn.callsOf('boot').length).toBe(before.boot);
    expect(site.log.filter((r) => r.path === '/api/launcher/version')).toHaveLength(before.version);
    expect(s.modUpdate).toBeNull();
    expect(posts('/api/launcher/live/live-1/watch')).toHaveLength(1);
    s.modUpdate = 'mods';
    await watch(LIVE);
    expect(posts('/api/launcher/live/live-1/watch')).toHaveLength(1);
  });

  it('the tutorial sends the tutorial flag and no join code', async () => {
    await inApp();
    await startTutorial();
    expect(standIn.callsOf('play')).toEqual([{ opts: { ...OPTS, tutorial: true } }]);
  });

  it('a failed free-play start clears solo and says why', async () => {
    await inApp();
    standIn.fail.play = 'Java runtime missing';
    await playSolo();
    expect(s.solo).toBe(false);
    expect(s.toast).toBe('Couldn’t start Minecraft: Java runtime missing');
  });
});

describe('a watched match', () => {
  const WATCHED = {
    matchId: 'w-5', state: 'RUNNING', role: 'spectator', connected: false, host: 'na-1.karrowmere.example',
    port: 25580, ranked: false, map: 'ashen_pass', mode: '2v2', region: 'na', instance: 'na-1', players: [],
  };

  it('WATCH toasts the map and the match launches once', async () => {
    await inApp();
    site.replies['POST /api/launcher/live/w-5/watch'] = () => {
      site.match({ ...WATCHED });
      return null;
    };
    await watch({ ...WATCHED, spectators: 1, maxSpectators: null });
    expect(s.toast).toBe('Opening Ashen Pass as spectator…');
    await settle(40);
    expect(standIn.callsOf('play')).toEqual([
      { host: 'na-1.karrowmere.example', port: 25580, ranked: false, opts: OPTS },
    ]);
  });

  it.each([
    ['the leave works', null],
    ['the leave fails', httpStatus(500, { error: 'no' })],
  ])('closing the game does not reopen it when %s', async (_, leaveReply) => {
    site.match({ ...WATCHED });
    await inApp();
    expect(standIn.callsOf('play')).toHaveLength(1);
    site.replies['POST /api/launcher/match/w-5/leave'] = (body, st) => {
      if (leaveReply === null) delete st.status.match;
      return leaveReply;
    };
    // A poll asked while the game was closing still shows the match with its host.
    standIn.hold('api');
    const early = poll();
    standIn.unhold('api');
    standIn.emit('game-exit', null);
    await settle(40);
    standIn.held.api.shift().resolve({ player: site.player, status: { match: { ...WATCHED } } });
    await early;
    await vi.advanceTimersByTimeAsync(6000);
    await settle(40);
    expect(posts('/api/launcher/match/w-5/leave')).toHaveLength(1);
    expect(standIn.callsOf('play')).toHaveLength(1);
    expect(s.crash).toBeNull();
  });

  it('WATCH after leaving a watched match launches it once more', async () => {
    site.match({ ...WATCHED });
    await inApp();
    expect(standIn.callsOf('play')).toHaveLength(1);
    standIn.emit('game-exit', null);
    await vi.advanceTimersByTimeAsync(6000);
    await settle(40);
    expect(s).toMatchObject({ droppedMatch: 'w-5', gameRunning: false, status: {} });
    site.replies['POST /api/launcher/live/w-5/watch'] = () => {
      site.match({ ...WATCHED });
      return null;
    };
    await watch({ ...WATCHED, spectators: 1, maxSpectators: null });
    expect(s.droppedMatch).toBeNull();
    await settle(40);
    expect(standIn.callsOf('play')).toHaveLength(2);
  });

  it('leaving raises the poll guard above every poll asked before', async () => {
    site.match({ ...WATCHED });
    await inApp();
    const asked = w.seq;
    await stopWatching(s.status.match);
    expect(w.minSeq).toBeGreaterThan(asked);
  });
});
