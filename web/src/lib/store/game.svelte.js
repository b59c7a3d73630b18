// The game session shared by every launch path: the guard against a second game, the `play`
// call, one press at a time, and the game's own events, told to the areas they concern.
import { appWindow, invoke } from '../api.js';
import { launchRefusal } from '../lobby-rules.js';
import { t } from '../translate.js';
import { s, w } from './state.svelte.js';
import { toast } from './core.svelte.js';
import { emit } from './events.js';

const ignore = () => {};

// A game counts as running from the `play` call on, not only from "game-started": the quick
// path may fall back to a download that takes a minute.
export function gameBusy() {
  return Boolean(s.gameRunning || s.playPending);
}

// True while no other game may be launched (a game runs or a `play` is still out).
export function launchBlocked() {
  return gameBusy();
}

// How long an answered `play` still waits for its "game-started".
export const START_WAIT_MS = 2000;

// Calls `play`. Answers true when the game started, false when the back end already held a
// game (it answers null then, without "game-started"); a failure rejects with its message.
// The event is sent before the answer, but the page may handle the two in either order.
export async function playGame(args) {
  const starts = w.gameStarts;
  s.playPending = true;
  w.playSince = Date.now();
  try {
    await invoke('play', args);
    return w.gameStarts > starts || (await startedSoon());
  } finally {
    s.playPending = false;
    w.playSince = null;
  }
}

function startedSoon() {
  return new Promise((resolve) => {
    const done = (started) => {
      clearTimeout(timer);
      w.startWaits.delete(onStart);
      resolve(started);
    };
    const onStart = () => done(true);
    const timer = setTimeout(() => done(false), START_WAIT_MS);
    w.startWaits.add(onStart);
  });
}

// One press at a time per key. With `hold`, a press whose call succeeded stays pressed until a
// status asked for after it has been applied: until then the screen still offers the button.
export async function once(key, job, hold = false) {
  const busy = w.busy[key];
  if (busy === true || (typeof busy === 'number' && w.applied < busy)) return undefined;
  w.busy[key] = true;
  let done;
  try {
    done = await job();
    return done;
  } finally {
    if (hold && done !== null && done !== undefined) w.busy[key] = w.seq;
    else delete w.busy[key];
  }
}

// Refuses a new game while something else holds the player; '' refuses silently.
export function refuseLaunch(inLobby = false) {
  const why = launchRefusal({
    blocked: launchBlocked(), solo: s.solo, status: s.status, lobby: s.lobby, inLobby,
  });
  if (why) toast(t(why));
  return why !== null;
}

export function onGameStarted() {
  s.gameRunning = true;
  emit('game-started');
  if (s.closeOnLaunch) appWindow.hide().catch(ignore);
}

// The event's payload (the exit code, or null) is not read: how the game ended says nothing
// the next status does not.
export function onGameExit() {
  s.gameRunning = false;
  appWindow.show().catch(ignore);
  appWindow.setFocus().catch(ignore);
  if (s.solo) {
    s.solo = false;
    return;
  }
  // A fresh status decides between the result and the rejoin notice.
  return Promise.all(emit('game-exit')).then(ignore, ignore);
}
