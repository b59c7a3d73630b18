// Play screen, match offers, the vote, the match start, the stop rules, the result and rejoin.
// A new status runs offerChanges, crashOnFirstPoll, followMatch, stopRules and showResult in
// this order; the screens read the views in match-view. This area owns the run and the crash.
import { invoke } from '../api.js';
import { modeById } from '../tables.js';
import { t } from '../translate.js';
import { chooseRegion } from '../regions.js';
import { voteSpanOf, stopCheck } from '../match-rules.js';
import { playAgain as againOf } from '../result.js';
import { s, w } from './state.svelte.js';
import { playChime } from './chime.svelte.js';
import {
  act, attention, callApi, dropPollsSoFar, gameOpts, needsUpdate, poll, pref, siteClock, toast,
} from './core.svelte.js';
import { emit, on } from './events.js';
import { gameBusy, playGame } from './game.svelte.js';
import { openTab, showTab } from './tabs.svelte.js';
import { checkUpdates, restartForUpdate } from './updates.svelte.js';
import { view } from './view.svelte.js';
import { list } from '../reply.js';

const ignore = () => {};
const enc = encodeURIComponent;
const obj = (v) => (v && typeof v === 'object' ? v : {});
const live = (m) => m && (m.state === 'READY' || m.state === 'RUNNING');

export { CHIME } from './chime.svelte.js';
export const REJOIN_FALLBACK_MS = 180000;

// "game-started": counted, so a `play` answering null can tell a held slot from a start.
export function matchGameStarted() {
  w.gameStarts += 1;
  for (const onStart of [...w.startWaits]) onStart();
}

// "game-exit" of a match game: the fresh status decides between result and rejoin notice, so
// the normal end of a match is no crash.
export async function matchGameExit() {
  const watched = s.status?.match;
  if (watched && watched.role === 'spectator') {
    await stopWatching(watched);
    s.run = null;
    await poll().catch(ignore);
    return;
  }
  const ran = s.run;
  await poll().catch(ignore);
  const m = s.status?.match;
  s.run = null;
  if (!m || m.role === 'spectator') return;
  // The game is gone while its match is still listed: the notice offers REJOIN and LEAVE.
  // A game that had been in its match and leaves it ending goes back to the play screen
  // instead; the starting overlay would wait there with no button.
  const ours = ran?.matchId === m.matchId;
  if (live(m) || (ours && ran.connectedAt == null)) s.crash = { at: Date.now(), matchId: m.matchId };
  else if (ours) s.droppedMatch = m.matchId;
}

// ---- the play screen ------------------------------------------------------------------------------

export function chooseMode(id) {
  pref('mode', id);
}

export function pickRegion(code) {
  pref('region', code);
  s.regionOpen = false;
}

export function toggleRegionMenu() {
  if (view.inQueue || view.m) return;
  s.regionOpen = !s.regionOpen;
  if (s.regionOpen) callApi('GET', '/api/launcher/regions').then((v) => Array.isArray(v) && (s.regions = v), ignore);
}

export function openNote(url) {
  if (typeof url === 'string' && url.startsWith('https://')) invoke('open', { target: url }).catch(ignore);
}

// Measures every region at once; once all answered, chooses a region when none listed is chosen.
export async function ping() {
  const regions = list(s.regions).filter((r) => r && typeof r.code === 'string');
  await Promise.all(
    regions.map((r) =>
      invoke('ping', { host: r.pingHost }).then(
        (ms) => (s.pings = { ...s.pings, [r.code]: typeof ms === 'number' ? ms : null }),
        () => (s.pings = { ...s.pings, [r.code]: null }),
      ),
    ),
  );
  const code = chooseRegion(s.regions, s.pings, s.region, s.defRegion);
  if (code !== null) pref('region', code);
}

export async function startQueue(modeId) {
  const row = modeById(modeId);
  if (s.solo) {
    toast(t('toast.closeSolo'));
    return;
  }
  // The service decides whether the player may queue; a refusal is toasted by `act`.
  if (s.info?.required) {
    restartForUpdate();
    return;
  }
  await checkUpdates(true);
  if (needsUpdate()) return;
  s.post = null;
  s.regionOpen = false;
  showTab('play');
  return act('POST', '/api/launcher/queue', { region: s.region, queue: row.queue });
}

export async function leaveQueue() {
  const done = await act('DELETE', '/api/launcher/queue', null, t('queue.left'));
  // A poll asked before the leave answered may still bring a match found.
  if (done !== null) {
    dropPollsSoFar();
    poll().catch(ignore);
  }
  return done;
}

// ---- step P: offers ------------------------------------------------------------------------------

export function offerChanges(prev, status) {
  const before = obj(prev).offer ?? null;
  const offer = status.offer ?? null;
  if (before && !offer && !status.match && w.declined !== before.id) {
    toast(status.queue ? t('queue.someoneDeclined') : t('queue.missed'));
  }
  // Kept until a status without the declined offer is applied, so a reply already under way
  // cannot turn the decline into a missed match.
  if (w.declined && offer?.id !== w.declined) w.declined = false;
  siteClock(offer?.now);
  if (offer && offer.id !== before?.id) {
    if (w.chimedFor !== offer.id) {
      w.chimedFor = offer.id;
      playChime();
    }
    attention(true);
  } else if (before && !offer) {
    attention(false);
  }
  if (offer?.phase === 'vote' && w.voteFor !== offer.id) {
    w.voteFor = offer.id;
    w.voteSpan = voteSpanOf(offer);
  }
}

// ---- step F: accept and decline ------------------------------------------------------------------

export function acceptOffer(offer = s.status?.offer) {
  if (!offer) return undefined;
  attention(false);
  return act('POST', `/api/launcher/offer/${enc(offer.id)}/accept`);
}

export async function declineOffer(offer = s.status?.offer) {
  if (!offer) return undefined;
  attention(false);
  w.declined = offer.id;
  if (w.declines.id !== offer.id) w.declines = { id: offer.id, out: 0, done: false };
  const presses = w.declines;
  presses.out += 1;
  const done = await act('POST', `/api/launcher/offer/${enc(offer.id)}/decline`, null, t('found.declined'));
  presses.out -= 1;
  if (done !== null) presses.done = true;
  // A refusal forgets the decline only when no press of this offer went through or is still
  // out: the site refuses a second press once the first has taken the player out.
  else if (!presses.done && presses.out === 0 && w.declined === offer.id) w.declined = false;
  return done;
}

// ---- step V: the vote ----------------------------------------------------------------------------

export async function vote(offer, choice) {
  if (!offer || !choice) return;
  const remembered = s.myVote;
  const before = remembered?.id === offer.id ? remembered.v : {};
  s.myVote = { id: offer.id, v: { ...before, ...choice } };
  try {
    await callApi('POST', `/api/launcher/offer/${enc(offer.id)}/vote`, choice);
  } catch (message) {
    s.myVote = remembered;
    toast(message);
  }
}

// ---- steps R, M and L: the run, the match and the launch ----------------------------------------

export function newRun(match, extra = {}) {
  /** @type {Record<string, any>} */
  const run = { matchId: match.matchId, at: Date.now(), ...extra };
  // A match whose game was launched or left once launches again only by REJOIN.
  if (!extra.rejoin && w.launchedIds.has(match.matchId)) run.launched = true;
  s.run = run;
  s.progress = null;
  const record = s.run;
  invoke('install', { quick: true })
    .then(
      (doc) => {
        if (doc && typeof doc === 'object') emit('installed', doc);
      },
      () => {
        // not shown: the game-files step ends as if verified and `play` prepares again
        s.progress = null;
      },
    )
    .finally(() => {
      record.filesAt = Date.now();
    });
  return record;
}

function markLaunched(matchId) {
  w.launchedIds.add(matchId);
}

// The player's game did not reach the match: a spectator leaves quietly, a player gets the
// rejoin notice.
async function launchFailed(match) {
  if (match.role === 'spectator') {
    s.droppedMatch = match.matchId;
    await stopWatching(match);
  } else {
    s.crash = { at: Date.now(), matchId: match.matchId };
  }
}

export async function launch(match) {
  if (!match?.host) return;
  if (s.run && s.run.matchId === match.matchId) s.run.launched = true;
  markLaunched(match.matchId);
  const args = { host: match.host, ranked: Boolean(match.ranked), opts: gameOpts() };
  if (match.port !== undefined && match.port !== null) args.port = match.port;
  let started;
  try {
    started = await playGame(args);
  } catch (message) {
    s.progress = null;
    toast(t('toast.startFailed', { error: message }));
    await launchFailed(match);
    return;
  }
  // The preparation has installed the current mod pack.
  s.modUpdate = null;
  if (started) return;
  // Another game holds the launch slot: nothing started, nothing crashed, and this run is not
  // launched again. A spectator leaves quietly; a player gets the notice without its crash
  // texts, so the window is not held by the starting overlay with no way out.
  if (match.role === 'spectator') await launchFailed(match);
  else s.crash = { at: Date.now(), matchId: match.matchId, held: true };
}

export function crashOnFirstPoll(status) {
  const m = status.match;
  if (live(m) && m.role !== 'spectator' && !m.connected && !gameBusy()) {
    s.crash = { at: Date.now(), matchId: m.matchId, left: true };
  }
}

export function followMatch(status) {
  const m = status.match;
  const now = Date.now();
  if (!m) {
    if (!gameBusy()) s.run = null;
    s.crash = null;
    return;
  }
  // A run is never replaced while its game runs or is being launched.
  if (!s.run || (s.run.matchId !== m.matchId && !gameBusy())) newRun(m);
  const run = s.run;
  if (run.matchId !== m.matchId) return;
  if (m.host && run.readyAt == null) run.readyAt = now;
  if (m.connected && run.connectedAt == null) run.connectedAt = now;
  if (m.host && !run.launched && !gameBusy() && !s.crash) launch(m);
}

export function stopRules(status) {
  const run = s.run;
  if (!s.gameRunning || s.solo || !run) return;
  const r = stopCheck(run, status.match ?? null, Date.now());
  run.lostAt = r.lostAt;
  run.overAt = r.overAt;
  if (r.stop) invoke('stop_game').catch(ignore);
}

export async function stopWatching(match) {
  if (!match) return;
  markLaunched(match.matchId);
  s.droppedMatch = match.matchId;
  try {
    await callApi('POST', `/api/launcher/match/${enc(match.matchId)}/leave`);
  } catch {
    // the overlay no longer holds the window for this match either way
  }
  // A poll asked before the leave answered still shows the match with its host.
  dropPollsSoFar();
}

// ---- results --------------------------------------------------------------------------------------

export function showResult(status) {
  const r = status.lastResult;
  if (!r || typeof r !== 'object' || r.matchId === s.seenResult || gameBusy()) return;
  pref('seenResult', r.matchId);
  s.post = r;
  showTab('play');
}

// Opens a result on the play tab, for instance a row of the profile's match history.
export function openResult(result) {
  if (!result || typeof result !== 'object') return;
  s.post = result;
  openTab('play');
}

export function playAgain() {
  const r = s.post;
  s.post = null;
  const next = againOf(r);
  if (next.tab) {
    openTab(next.tab);
    return undefined;
  }
  pref('mode', next.mode);
  return startQueue(next.mode);
}

export function closeResult() {
  s.post = null;
}

// ---- rejoin ---------------------------------------------------------------------------------------

export async function rejoin() {
  const m = s.status?.match;
  if (!m || !s.crash) return;
  s.crash = null;
  newRun(m, { readyAt: Date.now(), rejoin: true });
  await launch(m);
}

export async function leaveMatch() {
  const id = s.crash?.matchId ?? s.status?.match?.matchId;
  if (id === undefined || id === null) return;
  try {
    await callApi('POST', `/api/launcher/match/${enc(id)}/leave`);
  } catch (message) {
    toast(message);
    return;
  }
  // Replies of polls already under way must not bring the notice back, and the status that
  // still lists the match until the next reply must not show its start.
  dropPollsSoFar();
  markLaunched(id);
  s.droppedMatch = id;
  s.crash = null;
  s.run = null;
  poll().catch(ignore);
}

export async function openCrashLog() {
  if (!s.gameDir) return;
  try {
    await invoke('open', { target: `${s.gameDir}/logs` });
    toast(t('crash.logOpened'));
  } catch {
    // a refused open shows nothing
  }
}

// ---- what the match road hears from the others ----------------------------------------------

on('status', (status, prev, first) => {
  offerChanges(prev, status);
  if (first) crashOnFirstPoll(status);
  followMatch(status);
  stopRules(status);
  showResult(status);
});

on('game-started', () => {
  if (s.run) s.run.gameAt = Date.now();
  matchGameStarted();
});

on('game-exit', () => matchGameExit().catch(ignore));

// Another tab closes the play screen's region menu.
on('tab-opened', () => {
  s.regionOpen = false;
});

// A match asked for again from the live list: watched and left before, it may launch once more.
on('watch-asked', (matchId) => {
  w.launchedIds.delete(matchId);
  if (s.droppedMatch === matchId) s.droppedMatch = null;
});

on('progress', (payload) => {
  if (s.run && payload?.stage !== 'done') s.run.files = payload?.total;
});

// Another account signed in. A run whose game still runs stays until that game ends: its
// stop rules still apply.
on('player-gone', () => {
  s.post = null;
  if (!gameBusy()) s.run = null;
  s.crash = null;
  s.myVote = null;
});
