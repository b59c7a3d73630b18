// The game session shared by every launch path: the guard against a second game, the `play`
// call, and the game's own events, told to the areas they concern.
import { appWindow, invoke } from '../api.js';
import { s, w } from './state.svelte.js';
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
  try {
    await invoke('play', args);
    return w.gameStarts > starts || (await startedSoon());
  } finally {
    s.playPending = false;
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
