// Match start, launch, stop rules, results and rejoin through the store and the stand-in.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  s, w, poll, matchView, view, playView, rejoin, leaveMatch, launchBlocked, openResult, playAgain, signIn, signOut, enterApp,
  openCrashLog, startQueue,
} from '../src/lib/store/index.svelte.js';
import { OTHER_PLAYER, httpStatus } from './support/standin.js';
import { timeline } from '../src/lib/timeline.js';
import { settle } from './support/store.js';
import { T0, appStore } from './support/match.js';

let standIn;
let site;

beforeEach(() => {
  ({ standIn, site } = appStore());
  Object.assign(s, { ram: 6, res: '1920 × 1080', fullscreen: false });
});
afterEach(() => {
  vi.useRealTimers();
});

const clock = (ms) => {
  vi.setSystemTime(T0 + ms);
  s.now = T0 + ms;
};
const polled = async (ms) => {
  if (ms !== undefined) clock(ms);
  await poll();
  await settle();
};
const iso = (ms) => new Date(T0 + ms).toISOString();
const MATCH = (extra = {}) => ({
  matchId: 'm1', state: 'READY', role: 'player', connected: false, ranked: true, map: 'ashen_pass',
  mode: '1v1', region: 'eu', instance: 'eu-3', players: [{ name: 'Steve_Builder', team: 1 }, { name: 'Foe', team: 2 }],
  ...extra,
});
const plays = () => standIn.callsOf('play');
const stops = () => standIn.callsOf('stop_game').length;
const exitGame = async () => {
  standIn.world.game = false;
  standIn.emit('game-exit', 0);
  await settle(40);
};

describe('launch', () => {
  it('a match without host waits; the host launches once with the match arguments', async () => {
    site.match(MATCH());
    await polled(0);
    expect(standIn.callsOf('install')).toEqual([{ quick: true }]);
    expect(plays()).toEqual([]);
    site.match(MATCH({ host: 'eu-3.karrowmere.example', port: 25570 }));
    await polled(2000);
    await polled(4000);
    expect(plays()).toEqual([{
      host: 'eu-3.karrowmere.example', port: 25570, ranked: true,
      opts: { ram: 6, width: 1920, height: 1080, fullscreen: false },
    }]);
    expect(s.gameRunning).toBe(true);
  });

  it('a pending play keeps its run and blocks launches; the play screen and the queue are the service\'s', async () => {
    standIn.hold('play');
    site.match(MATCH({ host: 'h' }));
    await polled(0);
    expect(launchBlocked()).toBe(true);
    delete site.status.match; // the match is cancelled while the game is still being prepared
    await polled(2000);
    expect(s.run?.matchId).toBe('m1');
    // no game runs yet and no match exists: both buttons are usable, and the queue request goes
    expect(playView.freePlayDisabled).toBe(false);
    expect([playView.button.label, playView.button.disabled]).toEqual(['PLAY ONLINE', false]);
    await startQueue('casual');
    await settle();
    expect(site.log.filter((r) => r.method === 'POST' && r.path === '/api/launcher/queue')).toHaveLength(1);
    standIn.release('play');
    await settle();
    expect(launchBlocked()).toBe(true); // the game runs now
  });

  it('play answering null (another game holds the slot): no crash is claimed and the run is not launched again', async () => {
    standIn.answers.play = () => null; // the slot was held: no game-started
    site.match(MATCH({ host: 'h' }));
    s.modUpdate = '1.0.1';
    await polled(0);
    // no "game-started" came a while after the answer either
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    expect(s.gameRunning).toBe(false);
    // answered like a success: the preparation installed the current mods
    expect(s.modUpdate).toBe(null);
    expect(s.toast).toBe(null);
    // the launch step stays active
    clock(60000);
    expect(s.run.launched).toBe(true);
    expect(timeline(s.run, s.now).launch).toMatchObject({ end: null });
    expect(timeline(s.run, s.now).launch.start).not.toBe(null);
    // the notice lets the player out, and nothing in it says the game crashed
    const notice = matchView.rejoin;
    expect([notice.label, notice.title]).toEqual(['MATCH IN PROGRESS', 'FINISH YOUR CURRENT GAME']);
    expect(JSON.stringify(notice)).not.toMatch(/CRASHED|closed/);
    expect(notice.log).toBe(false);
    await polled(62000);
    await polled(64000);
    expect(plays()).toHaveLength(1);
    // REJOIN is the player's own press: it tries again
    const again = rejoin();
    await vi.advanceTimersByTimeAsync(2000);
    await again;
    expect(plays()).toHaveLength(2);
  });

  it.each([
    ['player', 'player'],
    ['spectator', 'spectator'],
  ])('a "game-started" handled after the answer of play is a start (%s)', async (_, role) => {
    standIn.hold('play');
    site.match(MATCH({ host: 'h', role }));
    await polled(0);
    standIn.release('play', null);
    await settle();
    standIn.world.game = true;
    standIn.emit('game-started', null);
    await settle();
    expect(s.gameRunning).toBe(true);
    expect(s.toast).toBeNull();
    expect(matchView.rejoin).toBeNull();
    expect(site.log.filter((r) => r.path === '/api/launcher/match/m1/leave')).toHaveLength(0);
  });

  it('the quick install\'s answer is the installed version from then on', async () => {
    const doc = { ...structuredClone(site.ver), forge: '47.9.9' };
    standIn.answers.install = () => structuredClone(doc);
    site.match(MATCH());
    await polled(0);
    expect(s.ver).toEqual(doc);
  });

  it('game-started clears the pending mod update; a new run starts without old progress', async () => {
    s.modUpdate = '1.0.1';
    s.progress = { stage: 'mods', done: 3, total: 9 };
    site.match(MATCH({ host: 'h' }));
    await polled(0);
    expect(s.modUpdate).toBe(null);
    expect(s.progress).toBe(null);
  });

  it.each([['player'], ['spectator']])('a %s\'s play still out after 20 minutes keeps the starting overlay and leaves nothing', async (role) => {
    standIn.hold('play');
    site.match(MATCH({ host: 'h', state: 'RUNNING', role }));
    await polled(0);
    for (const t of [598000, 600000, 1200000]) {
      await polled(t);
      expect(matchView.starting).not.toBe(null);
    }
    expect(matchView.rejoin).toBe(null);
    expect(s.toast).toBe(null);
    expect(site.log.filter((r) => r.path === '/api/launcher/match/m1/leave')).toHaveLength(0);
    standIn.release('play');
    await settle();
    expect(s.gameRunning).toBe(true);
    expect(s.crash).toBe(null);
    expect(plays()).toHaveLength(1);
  });

  it('a failed launch toasts and opens the rejoin notice, counted from that moment', async () => {
    standIn.fail.play = 'Java runtime missing';
    site.match(MATCH({ host: 'h', state: 'RUNNING' }));
    await polled(10000);
    expect(s.toast).toBe('Couldn’t start Minecraft: Java runtime missing');
    expect(matchView.rejoin.timeLeft).toBe('3:00');
  });

  it('a spectator whose launch fails leaves, and the overlay lets go even when the leave fails', async () => {
    standIn.fail.play = 'boom';
    site.replies['POST /api/launcher/match/m1/leave'] = httpStatus(500);
    site.match(MATCH({ host: 'h', role: 'spectator' }));
    await polled(0);
    expect(site.log.filter((r) => r.path === '/api/launcher/match/m1/leave')).toHaveLength(1);
    expect(s.crash).toBe(null);
    expect(view.m).not.toBe(null);
    expect(matchView.starting).toBe(null);
    await polled(2000);
    expect(plays()).toHaveLength(1);
  });
});

describe('stop rules', () => {
  const start = async () => {
    site.match(MATCH({ host: 'h', connected: true, state: 'RUNNING' }));
    await polled(0);
  };
  it('disconnected over four polls stops the game at the fourth', async () => {
    await start();
    site.status.match.connected = false;
    for (const t of [2000, 4000, 6000]) await polled(t);
    expect(stops()).toBe(0);
    await polled(8000);
    expect(stops()).toBe(1);
  });

  it('gone, back and gone again counts from the first time it left', async () => {
    await start();
    const m = site.status.match;
    delete site.status.match;
    await polled(2000);
    site.match(m);
    await polled(60000);
    delete site.status.match;
    await polled(131000);
    expect(stops()).toBe(0);
    await polled(132000);
    expect(stops()).toBe(1);
  });

  it.each([
    ['its match is gone 130 s', () => { delete site.status.match; }],
    ['the match reports it disconnected', (m) => { site.match({ ...m, connected: false }); }],
    ['the status shows another match', (m) => { site.match({ ...m, matchId: 'm2' }); }],
  ])('a game that never connected is never stopped: %s', async (_, change) => {
    site.match(MATCH({ host: 'h' }));
    await polled(0);
    expect(s.gameRunning).toBe(true);
    change(site.status.match);
    for (const t of [2000, 8000, 131000, 132000, 140000]) await polled(t);
    expect(stops()).toBe(0);
  });

  it('the game of a match that left the status leaves the play button usable', async () => {
    await start();
    delete site.status.match;
    await polled(2000);
    expect(s.gameRunning).toBe(true);
    expect(view.m).toBe(null);
    expect([playView.button.label, playView.button.disabled]).toEqual(['PLAY ONLINE', false]);
    expect(playView.freePlayDisabled).toBe(true);
  });
});

describe('signing out and in while a match game runs', () => {
  it.each([
    ['the same player', () => {}],
    ['another player', () => { site.player = structuredClone(OTHER_PLAYER); }],
  ])('%s: the run stays and a match gone 130 s still stops the game', async (_, who) => {
    site.match(MATCH({ host: 'h', connected: true, state: 'RUNNING' }));
    await polled(0);
    expect(s.gameRunning).toBe(true);
    clock(2000);
    await signOut();
    who();
    standIn.world.loginPlayer = structuredClone(site.player);
    delete site.status.match;
    await signIn();
    enterApp();
    await settle();
    // the first poll after signing in found the match gone at 2 s
    expect(s.run?.matchId).toBe('m1');
    await polled(131000);
    expect(stops()).toBe(0);
    await polled(132000);
    expect(stops()).toBe(1);
    // the run goes with its game
    await exitGame();
    expect(s.run).toBe(null);
  });
});

describe('game exit', () => {
  it('a match that ended normally shows its result, never the crash notice', async () => {
    site.match(MATCH({ host: 'h', connected: true, state: 'RUNNING' }));
    await polled(0);
    // the status still shows the match until the fresh poll after the exit
    delete site.status.match;
    site.status.lastResult = { matchId: 'm1', winner: true, ranked: true, mode: '1v1', delta: 12, players: [] };
    site.player.points = 1012;
    await exitGame();
    expect(s.crash).toBe(null);
    expect(matchView.rejoin).toBe(null);
    expect(s.post?.matchId).toBe('m1');
    expect(s.seenResult).toBe('m1');
    expect([matchView.result.value, matchView.result.tone]).toEqual(['+12 RP', 'gain']);
    expect(matchView.result.line).toBe('GOLD · 1,000 → 1,012');
  });

  it('a game that closes before connecting while its match is neither READY nor RUNNING gets the notice', async () => {
    site.match(MATCH({ host: 'h', state: 'STARTING' }));
    await polled(0);
    expect(plays()).toHaveLength(1);
    await exitGame();
    await polled(2000);
    expect(matchView.starting).toBe(null);
    expect(matchView.rejoin.title).toBe('Minecraft closed during your match');
    await rejoin();
    await settle();
    expect(plays()).toHaveLength(2);
  });

  it('a crash of a running match opens the notice; the match launches again only by REJOIN', async () => {
    site.match(MATCH({ host: 'h', connected: true, state: 'RUNNING' }));
    await polled(0);
    site.status.match.connected = false;
    await exitGame();
    expect(matchView.rejoin.title).toBe('Minecraft closed during your match');
    expect(matchView.rejoin.label).toBe('GAME CRASHED');
    expect(matchView.rejoin.body).toContain('EU-3');
    await polled(4000);
    await polled(6000);
    expect(plays()).toHaveLength(1);
    const first = rejoin();
    rejoin();
    await first;
    await settle();
    expect(plays()).toHaveLength(2);
    expect(s.run.rejoin).toBe(true);
    expect(matchView.starting?.kicker).toBe('REJOINING MATCH');
  });
});

describe('one launch per match', () => {
  it('a game that ends while its match is still listed (not running) is not launched again', async () => {
    site.match(MATCH({ host: 'h', connected: true, state: 'RUNNING' }));
    await polled(0);
    site.status.match.state = 'ENDING';
    await exitGame();
    expect(s.crash).toBe(null);
    await polled(4000);
    await polled(6000);
    expect(plays()).toHaveLength(1);
    // back on the play screen: no overlay stays on without a button
    expect(matchView.starting).toBe(null);
  });

  it('the run of a running game is kept when the status shows another match', async () => {
    site.match(MATCH({ host: 'h', connected: true, state: 'RUNNING' }));
    await polled(0);
    site.match(MATCH({ matchId: 'm2', host: 'h2' }));
    await polled(2000);
    expect(s.run.matchId).toBe('m1');
    expect(plays()).toHaveLength(1);
    await polled(132000);
    expect(stops()).toBe(1); // the old match is gone for the game that still runs
  });
});

describe('results', () => {
  const result = (extra = {}) => ({
    matchId: 'r1', winner: false, ranked: false, mode: '2v2', map: 'ashen_pass', durationSeconds: 754,
    players: [
      { name: 'Pal', team: 1, faction: 'villagers' }, { name: 'Steve_Builder', team: 1, faction: 'Piglins' },
      { name: 'Foe', team: 2 }, { name: 'Bot', isBot: true, team: 2, faction: 'monsters' },
    ],
    ...extra,
  });

  it('opens once per match id, also after a restart', async () => {
    site.status.lastResult = result();
    await polled(0);
    expect(s.post.matchId).toBe('r1');
    s.post = null;
    await polled(2000);
    expect(s.post).toBe(null);
    expect(localStorage.getItem('kam.seenResult')).toBe('"r1"');
  });

  it('waits while a game runs', async () => {
    s.gameRunning = true;
    site.status.lastResult = result();
    await polled(0);
    expect(s.post).toBe(null);
  });

  it('2v2: ally first, me second; description and casual line', async () => {
    openResult(result());
    const r = matchView.result;
    expect(r.cards.map((c) => [c.tag, c.name, c.stat])).toEqual([['ALLY', 'Pal', 'VILLAGERS'], ['YOU', 'Steve_Builder', 'PIGLINS']]);
    expect(r.description).toBe('CASUAL 2V2 · ASHEN PASS · 12:34 · VS FOE, BOT');
    expect([r.title, r.value, r.line]).toEqual(['DEFEAT', 'CASUAL', 'UNRATED GAME']);
  });

  it.each([
    ['ranked +12 on 1012', { ranked: true, delta: 12 }, '+12 RP', 'gain', 'GOLD · 1,000 → 1,012'],
    ['ranked 0', { ranked: true, delta: 0 }, '0 RP', 'loss', 'GOLD · 1,012 → 1,012'],
    ['history entry with its own points', { ranked: true, delta: -8, points: 900 }, '-8 RP', 'loss', 'GOLD · 908 → 900'],
  ])('%s', (_, extra, value, tone, line) => {
    s.player.points = 1012;
    openResult(result(extra));
    expect([matchView.result.value, matchView.result.tone, matchView.result.line]).toEqual([value, tone, line]);
  });

  it.each([
    ['casual 1v1 opens the lobbies', { mode: '1v1' }, 'lobbies', null],
    ['casual 2v2 queues casual', {}, 'play', 'unranked_2v2'],
    ['ranked queues ranked and saves the mode', { ranked: true, mode: '1v1' }, 'play', 'ranked_1v1'],
  ])('PLAY AGAIN: %s', async (_, extra, tab, queue) => {
    openResult(result(extra));
    await playAgain();
    await settle();
    expect(s.post).toBe(null);
    expect(s.tab).toBe(tab);
    const q = site.log.filter((r) => r.method === 'POST' && r.path === '/api/launcher/queue');
    expect(q.map((r) => r.body.queue)).toEqual(queue ? [queue] : []);
    if (extra.ranked) expect(s.mode).toBe('ranked');
  });
});

describe('rejoin notice', () => {
  it.each([
    ['no deadline counts down from 3:00', undefined, 0, '3:00'],
    ['no deadline, a minute later', undefined, 60000, '2:00'],
    ['a deadline by the server clock', iso(90000), 0, '1:30'],
    ['past the deadline stays at 0:00', iso(10000), 50000, '0:00'],
  ])('%s', async (_, rejoinDeadline, later, text) => {
    site.match(MATCH({ state: 'RUNNING', rejoinDeadline }));
    w.firstPoll = true;
    await polled(0);
    clock(later);
    expect(matchView.rejoin.timeLeft).toBe(text);
  });

  it('a deadline counts by the page clock: the server clock offset of the last offer does not move it', async () => {
    site.match(MATCH({ state: 'RUNNING', rejoinDeadline: iso(90000) }));
    w.firstPoll = true;
    await polled(0);
    w.skew = 30000; // the server's clock runs 30 s ahead
    clock(0);
    expect(matchView.rejoin.timeLeft).toBe('1:30');
  });

  it('entering with a match the player left: MATCH IN PROGRESS and no game starts until REJOIN', async () => {
    site.match(MATCH({ host: 'h', state: 'RUNNING' }));
    w.firstPoll = true;
    await polled(0);
    await polled(2000);
    expect([matchView.rejoin.label, matchView.rejoin.title]).toEqual(['MATCH IN PROGRESS', 'You left a running match']);
    expect(plays()).toEqual([]);
    await rejoin();
    expect(plays()).toHaveLength(1);
  });

  it.each([
    ['a game runs', { gameRunning: true }],
    ['a play is out', { playPending: true }],
  ])('REJOIN while %s still calls play: the back end answers for its one game', async (_, busy) => {
    standIn.answers.play = () => null; // it already runs a game: nothing starts
    site.match(MATCH({ host: 'h', state: 'RUNNING' }));
    w.firstPoll = true;
    await polled(0);
    Object.assign(s, busy);
    const again = rejoin();
    expect(s.run.rejoin).toBe(true);
    await vi.advanceTimersByTimeAsync(2000);
    await again;
    expect(plays()).toHaveLength(1);
    expect(matchView.rejoin.title).toBe('FINISH YOUR CURRENT GAME');
  });

  it('LEAVE MATCH then a reply already under way does not bring the notice back', async () => {
    site.match(MATCH({ state: 'RUNNING' }));
    w.firstPoll = true;
    await polled(0);
    standIn.hold('api');
    const late = poll();
    const leaving = leaveMatch();
    await settle();
    const [stale, post] = standIn.held.api.splice(0, 2);
    delete site.status.match;
    post.resolve(null);
    await settle();
    stale.resolve({ player: site.player, status: { match: MATCH({ state: 'RUNNING' }) } });
    await late;
    standIn.unhold('api');
    for (const h of standIn.held.api.splice(0)) h.resolve({ player: site.player, status: {} });
    await leaving;
    await settle();
    expect(s.crash).toBe(null);
    expect(matchView.rejoin).toBe(null);
    expect(s.run).toBe(null);
  });

  it('LEAVE MATCH shows no start of that match, neither before the next reply nor after one that still lists it', async () => {
    site.match(MATCH({ state: 'RUNNING', host: 'h' }));
    w.firstPoll = true;
    await polled(0);
    expect(matchView.rejoin).not.toBe(null);
    standIn.hold('api');
    const leaving = leaveMatch();
    await settle();
    standIn.release('api', null); // the leave is done; the poll after it is still out
    await settle();
    expect([matchView.rejoin, matchView.starting]).toEqual([null, null]);
    // the service still lists the match for a while
    standIn.unhold('api');
    while (standIn.held.api.length) standIn.release('api', { player: site.player, status: { match: MATCH({ state: 'RUNNING', host: 'h' }) } });
    await leaving;
    await settle();
    await polled(2000);
    expect([matchView.rejoin, matchView.starting]).toEqual([null, null]);
    expect(plays()).toEqual([]);
  });

  it('a refused leave keeps the notice and toasts the error', async () => {
    site.match(MATCH({ state: 'RUNNING' }));
    w.firstPoll = true;
    await polled(0);
    site.replies['POST /api/launcher/match/m1/leave'] = httpStatus(409, { error: 'match over' });
    await leaveMatch();
    expect(s.toast).toBe('match over');
    expect(matchView.rejoin).not.toBe(null);
  });

  it('CRASH LOG opens the logs folder and says so; a refused open says nothing', async () => {
    await openCrashLog();
    expect(standIn.callsOf('open')).toEqual([{ target: '/games/kam/logs' }]);
    expect(s.toast).toBe('Opened the game’s log folder.');
    s.toast = null;
    standIn.fail.open = 'not allowed';
    await openCrashLog();
    expect(s.toast).toBe(null);
  });
});
