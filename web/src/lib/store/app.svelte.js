// The page's start-up and the application screen: the back end's events, the timers and the
// first loads of the application screen. Above every area; nothing below imports it.
import { invoke, listen } from '../api.js';
import { SCHEDULE } from '../tables.js';
import { s, w } from './state.svelte.js';
import { callApi, every, poll, slowPoll, stopTimers, tick } from './core.svelte.js';
import { emit, on } from './events.js';
import { onGameExit, onGameStarted } from './game.svelte.js';
import { checkUpdates } from './updates.svelte.js';
import { showTab } from './tabs.svelte.js';
import { loadChime } from './chime.svelte.js';
import { bootProgress, start } from './boot.svelte.js';
import { ping } from './match.svelte.js';
import { pollLobby } from './lobby.svelte.js';
import { list } from '../reply.js';

const ignore = () => {};

export function onProgress(payload) {
  s.progress = payload ?? null;
  emit('progress', payload);
  if (s.screen === 'boot') bootProgress(payload);
}

export function onUpdateProgress(payload) {
  const total = Number(payload?.total);
  const done = Number(payload?.done);
  s.boot.frac = total ? Math.min(1, (Number.isFinite(done) ? done : 0) / total) : 0.5;
}

export function registerListeners() {
  // Registered in this order, without waiting; a refused registration changes nothing.
  listen('progress', (e) => onProgress(e?.payload)).catch(ignore);
  listen('update-progress', (e) => onUpdateProgress(e?.payload)).catch(ignore);
  listen('game-started', () => onGameStarted()).catch(ignore);
  listen('game-exit', () => onGameExit()).catch(ignore);
}

export function enterApp() {
  s.screen = 'app';
  showTab('play');
  w.firstPoll = true;
  stopTimers();
  w.timers = {
    poll: every('poll', SCHEDULE.poll, poll),
    slowPoll: every('slowPoll', SCHEDULE.slowPoll, slowPoll),
    ping: every('ping', SCHEDULE.ping, ping),
    pollLobby: every('pollLobby', SCHEDULE.pollLobby, pollLobby),
    checkUpdates: every('checkUpdates', SCHEDULE.checkUpdates, () => checkUpdates(false)),
  };
  // The chime's media element holds the page up for a while as the web view sets up its
  // player: built once the screen has its first replies, not while the boot waits on answers.
  // An offer in those replies builds it at once.
  Promise.all([poll().catch(ignore), slowPoll().catch(ignore)]).then(() => loadChime());
  callApi('GET', '/api/launcher/maps').then((v) => (s.maps = list(v)), ignore);
  callApi('GET', '/api/launcher/news').then((v) => (s.news = list(v)), ignore);
  callApi('GET', '/api/launcher/regions').then(
    (v) => {
      s.regions = list(v);
      return ping();
    },
    ignore,
  ).catch(ignore);
}

let clock = null;

export function startUp() {
  clearInterval(clock);
  clock = setInterval(tick, SCHEDULE.tick);
  registerListeners();
  invoke('game_dir').then((dir) => (s.gameDir = typeof dir === 'string' ? dir : ''), ignore);
  return start();
}

export function stopClock() {
  clearInterval(clock);
  clock = null;
}

// A resumed sign-in at the end of the start.
on('enter-app', enterApp);
