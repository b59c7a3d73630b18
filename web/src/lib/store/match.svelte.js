// Play screen, match offers, the vote, the match start, the stop rules, the result and rejoin.
// The status poll calls offerChanges, crashOnFirstPoll, followMatch, stopRules and showResult in
// this order; the screens read the views at the end of this file.
import { invoke } from '../api.js';
import { formatClock, modeLabel, parseTime, signed, timeAgo, pingColor, avatarUrl, grouped, capacity } from '../format.js';
import { sitePicture } from '../links.js';
import { modeById, modeOfQueue } from '../tables.js';
import { t } from '../translate.js';
import { chooseRegion, latencyValue, regionList } from '../regions.js';
import { count, text as textOf } from '../reply.js';
import { noteRows } from '../notes.js';
import { same } from '../same.js';
import { STEPS, timeline, stepState, elapsed, barFraction, overallPercent } from '../timeline.js';
import {
  ACCEPT_MS, timeLeft, seconds, barColor, barPercent, seats, acceptedCount, voteSpanOf, effectiveVote,
  adjustedCount, voteStatus, candidates, hasFog, stopCheck, VOTE_MS,
} from '../match-rules.js';
import { launchRefusal } from '../lobby-rules.js';
import { sides, cardOrder, factionPicture, rating, playAgain as againOf } from '../result.js';
import { s, w } from './state.svelte.js';
import { playChime } from './chime.svelte.js';
import {
  act, attention, callApi, gameFailed, gameOpts, mapName, needsUpdate, poll, pref, regionLabel, siteClock, toast, art,
} from './core.svelte.js';
import { checkUpdates, openTab, restartForUpdate } from './frame.svelte.js';
import { view } from './view.svelte.js';

const ignore = () => {};
const enc = encodeURIComponent;
const arr = (v) => (Array.isArray(v) ? v : []);
const obj = (v) => (v && typeof v === 'object' ? v : {});
const live = (m) => m && (m.state === 'READY' || m.state === 'RUNNING');

export { CHIME } from './chime.svelte.js';
export const REJOIN_FALLBACK_MS = 180000;
// A `play` still out after this long no longer holds the starting overlay.
export const LAUNCH_LIMIT_MS = 600000;

// ---- the launch guard, shared with every launch path ----------------------------------------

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

// "game-started": counted, so a `play` answering null can tell a held slot from a start.
export function matchGameStarted() {
  w.gameStarts += 1;
  for (const onStart of [...w.startWaits]) onStart();
  // The preparation before the start installed the current mod pack.
  s.modUpdate = null;
  // A launch given up on after its time limit started after all.
  if (!s.solo && s.crash && s.run && s.crash.matchId === s.run.matchId && s.run.launched) s.crash = null;
}

// "game-exit" of a match game: the fresh status decides between result and rejoin notice, so
// the normal end of a match is no crash.
export async function matchGameExit(code = null) {
  const watched = s.status?.match;
  if (watched && watched.role === 'spectator') {
    // A watched game has no rejoin notice: one that failed is told like a free-play game.
    if (gameFailed(code)) s.gameCrash = { at: Date.now() };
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

// ---- guard against double presses ---------------------------------------------------------------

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
export async function pingRegions() {
  const list = arr(s.regions).filter((r) => r && typeof r.code === 'string');
  await Promise.all(
    list.map((r) =>
      invoke('ping', { host: r.pingHost }).then(
        (ms) => (s.pings = { ...s.pings, [r.code]: typeof ms === 'number' ? ms : null }),
        () => (s.pings = { ...s.pings, [r.code]: null }),
      ),
    ),
  );
  const code = chooseRegion(s.regions, s.pings, s.region, s.defRegion);
  if (code !== null) pref('region', code);
}

export function startQueue(modeId) {
  return once('queue', async () => {
    const row = modeById(modeId);
    if (s.solo) {
      toast(t('toast.closeSolo'));
      return;
    }
    if (launchBlocked()) {
      toast(t('toast.finishFirst'));
      return;
    }
    // Queued and in a lobby at once would put the player in two places.
    if (s.status?.lobby || s.lobby) {
      toast(t('presence.lobby'));
      return;
    }
    if (s.info?.required) {
      restartForUpdate();
      return;
    }
    await checkUpdates(true);
    if (needsUpdate()) return;
    s.post = null;
    s.regionOpen = false;
    s.tab = 'play';
    return act('POST', '/api/launcher/queue', { region: s.region, queue: row.queue });
  }, true);
}

export function leaveQueue() {
  return once('leaveQueue', async () => {
    const done = await act('DELETE', '/api/launcher/queue', null, t('queue.left'));
    // A poll asked before the leave answered may still bring a match found.
    if (done !== null) {
      w.minSeq = w.seq + 1;
      poll().catch(ignore);
    }
    return done;
  }, true);
}

// ---- step P: offers ------------------------------------------------------------------------------

// `sent`: when the status poll that brought `status` started.
export function offerChanges(prev, status, sent) {
  const before = obj(prev).offer ?? null;
  const offer = status.offer ?? null;
  if (before && !offer && !status.match && w.declined !== before.id) {
    toast(status.queue ? t('queue.someoneDeclined') : t('queue.missed'));
  }
  // Kept until a status without the declined offer is applied, so a reply already under way
  // cannot turn the decline into a missed match.
  if (w.declined && offer?.id !== w.declined) w.declined = false;
  siteClock(offer?.now, sent);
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
  return once('accept', () => {
    attention(false);
    return act('POST', `/api/launcher/offer/${enc(offer.id)}/accept`);
  }, true);
}

export function declineOffer(offer = s.status?.offer) {
  if (!offer) return undefined;
  return once('decline', async () => {
    attention(false);
    w.declined = offer.id;
    const done = await act('POST', `/api/launcher/offer/${enc(offer.id)}/decline`, null, t('found.declined'));
    if (done === null && w.declined === offer.id) w.declined = false;
    return done;
  }, true);
}

// ---- step V: the vote ----------------------------------------------------------------------------

export function vote(offer, choice) {
  if (!offer || !choice) return undefined;
  const [key] = Object.keys(choice);
  return once(`vote:${key}:${JSON.stringify(choice[key])}`, async () => {
    const before = s.myVote?.id === offer.id ? { ...s.myVote.v } : {};
    s.myVote = { id: offer.id, v: { ...before, ...choice } };
    try {
      await callApi('POST', `/api/launcher/offer/${enc(offer.id)}/vote`, choice);
    } catch (message) {
      // Only this choice goes back; a later choice of the other kind stays.
      if (s.myVote?.id === offer.id) {
        const v = { ...s.myVote.v };
        if (key in before) v[key] = before[key];
        else delete v[key];
        s.myVote = { id: offer.id, v };
      }
      toast(message);
    }
  });
}

// ---- steps R, M and L: the run, the match and the launch ----------------------------------------

export function newRun(match, extra = {}) {
  const run = { matchId: match.matchId, at: Date.now(), ...extra };
  // A match whose game was launched or left once launches again only by REJOIN.
  if (!extra.rejoin && w.launchedIds.has(match.matchId)) run.launched = true;
  s.run = run;
  s.progress = null;
  const record = s.run;
  invoke('install', { quick: true })
    .then(
      (doc) => {
        if (doc && typeof doc === 'object') s.ver = doc;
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
  if (!match?.host || launchBlocked()) return;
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
  if (!started) {
    // Another game holds the launch slot: nothing started for this match.
    toast(t('toast.finishFirst'));
    await launchFailed(match);
  }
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
  if (m.host && !run.launched && !gameBusy() && !s.crash) {
    launch(m);
    return;
  }
  // A `play` that never starts a game cannot hold the overlay for ever.
  if (s.playPending && run.launched && run.gameAt == null && w.playSince != null && now - w.playSince >= LAUNCH_LIMIT_MS) {
    w.playSince = null;
    launchFailed(m);
  }
}

export function stopRules(status) {
  const run = s.run;
  if (!s.gameRunning || s.solo || !run?.launched) return;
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
  w.minSeq = w.seq + 1;
}

// ---- results --------------------------------------------------------------------------------------

export function showResult(status) {
  const r = status.lastResult;
  if (!r || typeof r !== 'object' || r.matchId === s.seenResult || gameBusy()) return;
  pref('seenResult', r.matchId);
  s.post = r;
  s.tab = 'play';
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

export function rejoin() {
  return once('rejoin', async () => {
    const m = s.status?.match;
    if (!m || !s.crash) return;
    if (launchBlocked()) {
      toast(t('toast.finishFirst'));
      return;
    }
    s.crash = null;
    newRun(m, { readyAt: Date.now(), rejoin: true });
    await launch(m);
  });
}

export function leaveMatch() {
  return once('leave', async () => {
    const id = s.crash?.matchId ?? s.status?.match?.matchId;
    if (id === undefined || id === null) return;
    try {
      await callApi('POST', `/api/launcher/match/${enc(id)}/leave`);
    } catch (message) {
      toast(message);
      return;
    }
    // Replies of polls already under way must not bring the notice back.
    w.minSeq = w.seq + 1;
    markLaunched(id);
    s.crash = null;
    s.run = null;
    poll().catch(ignore);
  });
}

// The notice of a game that failed outside a match.
export function closeGameCrash() {
  s.gameCrash = null;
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

// ---- what the screens show ------------------------------------------------------------------------

const GOLD_LOOK = 'background:#f19a0f;color:#380000;box-shadow:inset 0 5px 0 0 #fef481, inset 0 -5px 0 0 #dd6003, 0 0 0 3px #380000, 0 7px 0 0 #7a2c06, 0 16px 40px rgba(221,96,3,.35)';
const GREY_LOOK = 'background:#2a2930;color:#8a8fb3;box-shadow:inset 0 3px 0 0 rgba(255,255,255,.05), inset 0 -4px 0 0 rgba(0,0,0,.5), 0 0 0 3px #14131a';
const HERO = '/assets/hero-cavern.webp';
// "RANKED" or "CASUAL", the names of the two modes.
const kind = (ranked) => t(ranked ? 'mode.ranked' : 'mode.casual');
// A faction's name; one the table does not know shows as sent.
const factionName = (f) => {
  const key = `faction.${f.toLowerCase()}`;
  const name = t(key);
  return name === key ? f.toUpperCase() : name;
};

// A map's backdrop: its picture when the map is known and has one, else the cavern.
export function matchPicture(folder) {
  const pic = art(folder);
  return pic.startsWith('data:') ? HERO : pic;
}

export function playButton() {
  const row = modeById(s.mode);
  const rankedOn = view.rankedOn;
  const punish = obj(s.status?.punishment).type;
  const blocked = Boolean(s.down || punish === 'ban' || punish === 'queue_ban');
  const pending = needsUpdate() && !s.info?.required;
  let label = t('play.play');
  let sub = `${row.name} · ${s.region ? String(s.region).toUpperCase() : '—'}`;
  let grey = false;
  if (row.id === 'ranked' && s.player?.rankedUnlocked !== true) sub = t('play.rankedLocked');
  if (s.info?.required) {
    label = t('play.update');
    sub = t('play.restartToUpdate');
  }
  if (blocked) {
    sub = s.down ? t('common.serversOffline') : t('play.cantQueue');
    grey = true;
  } else if (pending) {
    sub = t('play.restartToUpdate');
    grey = true;
  }
  // A match game that still runs (or is being launched) after its match left blocks it too.
  const matchGame = gameBusy() && !s.solo;
  const inLobby = Boolean(s.status?.lobby || s.lobby);
  if (inLobby && !blocked && !pending) {
    sub = t('presence.lobby').toUpperCase();
    grey = true;
  }
  if (view.ingame || (view.m && !s.crash) || matchGame) {
    label = t('play.inMatch');
    sub = t('play.finishGame');
    grey = true;
  } else if (s.solo) {
    label = t('play.soloOpen');
    sub = t('play.closeSolo');
    grey = true;
  }
  const disabled = blocked || pending || Boolean(view.m) || matchGame || inLobby || (row.id === 'ranked' && !rankedOn);
  // A button that cannot be pressed never looks pressable.
  if (disabled) grey = true;
  return { label, sub, style: grey ? GREY_LOOK : GOLD_LOOK, grey, disabled, hidden: view.inQueue };
}

function modeCards() {
  const locked = view.inQueue || Boolean(view.m);
  return [modeById('ranked'), modeById('casual')].map((row) => {
    const unavailable = row.id === 'ranked' && !view.rankedOn;
    const selected = s.mode === row.id;
    const disabled = locked || unavailable;
    return {
      id: row.id,
      name: row.name,
      sub: unavailable ? t('mode.soon') : row.sub,
      selected,
      disabled,
      // A mode that is not open is greyed even when it is the saved one.
      lit: selected && !unavailable,
      dim: disabled && (!selected || unavailable),
    };
  });
}

function latency(code) {
  const ms = latencyValue(s.pings, code);
  return { text: `${ms === null ? '—' : ms} ${t('common.ms')}`, color: pingColor(ms) };
}

function regionPicker() {
  const locked = view.inQueue || Boolean(view.m);
  const rows = regionList(s.regions)
    .map((r) => ({
      code: r.code,
      name: textOf(r.name, r.code),
      players: typeof r.players === 'number' ? t('home.regionPlayers', { n: grouped(r.players) }) : '',
      latency: latency(r.code),
      selected: r.code === s.region,
    }));
  return {
    code: s.region ? String(s.region).toUpperCase() : '—',
    latency: latency(s.region),
    locked,
    open: s.regionOpen && !locked,
    rows,
  };
}

function rankBar() {
  const stats = s.down ? null : s.stats;
  const online = count(stats?.online);
  const queued = count(stats?.inQueue);
  const inLobby = Boolean(s.status?.lobby);
  // A list that could not be refreshed offers no lobby to open.
  const open = s.down || inLobby || s.lobbyListFailed
    ? 0
    : arr(s.lobbyList).filter((l) => l?.public && Number(l.players) < Number(capacity(l))).length;
  const P = obj(s.player);
  const rankedOn = view.rankedOn;
  return {
    rank: rankedOn && textOf(P.rank) ? textOf(P.rank).toUpperCase() : t('home.unranked'),
    line: rankedOn ? t('home.rankRp', { rp: grouped(P.points) }) : t('home.ladderSoon'),
    online: !stats || online === null
      ? t('home.playersOnlineUnknown')
      : t(online === 1 ? 'home.playerOnline' : 'home.playersOnline', { n: grouped(online) }),
    inQueue: !stats || queued === null
      ? t('queue.inQueueUnknown')
      : t('queue.inQueue', { n: queued }),
    lobbies: open === 0 ? '' : t(open === 1 ? 'home.openLobby' : 'home.openLobbies', { n: open }),
  };
}

// Flattening runs once per list; the ages move with the clock, and the rows stay the same
// ones until an age reads differently.
let lastNotes = null;
function notes() {
  if (w.newsCache?.news !== s.news) w.newsCache = { news: s.news, rows: noteRows(s.news) };
  return (lastNotes = same(lastNotes, w.newsCache.rows.map((row) => ({ ...row, age: timeAgo(row.date, s.now) }))));
}

function queueClock() {
  if (!view.inQueue) return '';
  const since = parseTime(view.q?.since);
  return formatClock(since === null ? 0 : s.now + w.skew - since);
}

// One derived value each: the clock moves only what shows a time.
const playMain = $derived.by(playButton);
const playModes = $derived.by(modeCards);
const playRegion = $derived.by(regionPicker);
const playRank = $derived.by(rankBar);
const noteList = $derived.by(notes);
const playClock = $derived.by(queueClock);
// Off whenever free play's own guard would refuse the press.
const freePlayOff = $derived(
  launchRefusal({ blocked: launchBlocked(), solo: s.solo, status: s.status, lobby: s.lobby }) !== null,
);

export const playView = {
  get button() { return playMain; },
  get modes() { return playModes; },
  get region() { return playRegion; },
  get rank() { return playRank; },
  get notes() { return noteList; },
  get queueClock() { return playClock; },
  get freePlayDisabled() { return freePlayOff; },
};

// The match line of the overlays and the in-game view.
export function matchDescription(m = view.m, offer = s.status?.offer) {
  if (m) {
    return `${kind(m.ranked)} ${modeLabel(m.mode)} · ${regionLabel(m.region).toUpperCase()} · ${mapName(m.map).toUpperCase()}`;
  }
  if (!offer) return '';
  const row = modeOfQueue(offer.queue);
  const mode = offer.mode ? modeLabel(offer.mode) : row.sub.split(' · ')[0];
  return `${row.name} ${mode} · ${regionLabel(offer.region).toUpperCase()}`;
}

function foundOverlay() {
  const offer = s.status?.offer;
  if (s.screen !== 'app' || !offer || offer.phase === 'vote') return null;
  const n = seats(offer);
  const accepted = acceptedCount(offer);
  const left = timeLeft(offer.expiresAt, s.now, w.skew);
  return {
    description: matchDescription(),
    pips: Array.from({ length: n }, (_, i) => i < accepted),
    acceptedLine: t('found.accepted', { n: accepted, total: n }),
    percent: barPercent(left, ACCEPT_MS),
    seconds: `${seconds(left)}S`,
    color: barColor(left),
    accepted: Boolean(offer.accepted),
  };
}

function picture(image, folder) {
  if (typeof image === 'string' && image !== '') {
    const url = /^https?:/i.test(image) ? image : `${s.info?.website ?? ''}${image}`;
    return sitePicture(s.info?.website, url) ?? art(folder);
  }
  return art(folder);
}

function voteOverlay() {
  const offer = s.status?.offer;
  if (s.screen !== 'app' || !offer || offer.phase !== 'vote') return null;
  const local = s.myVote;
  const mine = effectiveVote(offer, local);
  const left = offer.voteEndsAt ? timeLeft(offer.voteEndsAt, s.now, w.skew) : 0;
  const span = w.voteFor === offer.id && w.voteSpan ? w.voteSpan : VOTE_MS;
  const count = (n) => (n === 0 ? '' : String(n));
  const maps = candidates(offer).map((c) => ({
    folder: c.folder,
    name: (textOf(c.name) || mapName(c.folder)).toUpperCase(),
    image: picture(c.image, c.folder),
    chosen: mine.map === c.folder,
    count: count(adjustedCount(obj(offer.mapVotes)[c.folder], 'map', c.folder, offer, local)),
  }));
  const fogVotes = obj(offer.fogVotes);
  const fog = hasFog(offer)
    ? [
        { value: true, name: t('vote.fogOn'), hint: t('vote.fogOnHint'), server: fogVotes.on },
        { value: false, name: t('vote.fogOff'), hint: t('vote.fogOffHint'), server: fogVotes.off },
      ].map((o) => ({ ...o, chosen: mine.fog === o.value, count: count(adjustedCount(o.server, 'fog', o.value, offer, local)) }))
    : null;
  const st = voteStatus(offer, local);
  const wait = { others: 'vote.waitingOthers', mapFog: 'vote.pickMapFog', map: 'vote.pickMap' }[st.wait];
  return {
    offer,
    kicker: t('vote.kicker', { match: matchDescription() }),
    seconds: `${seconds(left)}S`,
    color: barColor(left),
    percent: barPercent(left, span),
    maps,
    fog,
    status: `${t('vote.voted', { n: st.voted, total: st.total })} · ${t(wait)}`,
  };
}

function teams(m) {
  const players = arr(m.players);
  const mine = players.find((p) => p?.name === view.name) ?? players[0];
  const team = mine?.team;
  const head = (p, ours) => ({
    name: textOf(p?.name),
    head: avatarUrl(textOf(p?.name), 36),
    me: p?.name === view.name,
    ring: ours ? '#f19a0f' : '#dd3a1e',
  });
  return {
    ours: players.filter((p) => p?.team === team).map((p) => head(p, true)),
    theirs: players.filter((p) => p?.team !== team).map((p) => head(p, false)),
  };
}

function stepRows(m, run, tl) {
  const now = s.now;
  const prog = s.progress && s.progress.stage !== 'done' ? s.progress : null;
  const text = {
    lock: (st) => ({
      label: run?.rejoin ? t('start.rejoining') : t('start.locked'),
      detail: st === 'done'
        ? run?.rejoin ? t('start.slotOpen') : t('start.allAccepted', { n: arr(m.players).length })
        : t('start.confirming'),
      right: '',
    }),
    server: (st) => ({
      label: t('start.serverFound'),
      detail: st === 'done' ? t('start.serverReserved', { server: textOf(m.instance).toUpperCase() })
        : st === 'active' ? t('start.findingServer') : '',
      right: st === 'done' ? `${latencyValue(s.pings, m.region) ?? '—'} ${t('common.ms')}` : '',
    }),
    map: (st, step) => ({
      label: t('start.loadingMap', { map: mapName(m.map) }),
      detail: st === 'done' ? t('start.mapReady') : st === 'active' ? t('start.mapLoading') : '',
      right: st === 'pending' ? '' : formatClock(elapsed(step, now)),
    }),
    files: (st) => ({
      label: t('start.files'),
      detail: st === 'done' ? t('start.upToDate')
        : st === 'active' ? (prog?.downloading ? t('start.downloading') : t('start.verifying')) : '',
      right: st === 'done' ? (run?.files !== undefined && run?.files !== null ? t('start.fileCount', { n: run.files }) : '')
        : st === 'active' && prog ? `${prog.done ?? 0} / ${prog.total ?? 0}` : '',
    }),
    ready: (st) => ({
      label: t('start.ready'),
      detail: st === 'done' ? t('start.everyoneIn') : st === 'active' ? t('start.joining') : t('start.waiting'),
      right: '',
    }),
    launch: (st) => ({
      label: t('start.launching'),
      detail: st === 'active' ? t('start.opening')
        : m.role === 'spectator' ? t('start.spectator') : s.fullscreen ? t('start.fullscreen') : t('start.windowed'),
      right: '',
    }),
  };
  return STEPS.map((id) => {
    const step = tl[id];
    const state = stepState(step);
    const bar = barFraction(id, step, now, prog);
    return { id, state, bar, ...text[id](state, step) };
  });
}

function startingOverlay() {
  const m = view.m;
  if (s.screen !== 'app' || !view.starting || !m || s.droppedMatch === m.matchId) return null;
  const run = view.run;
  const tl = timeline(run, s.now);
  const rows = stepRows(m, run, tl);
  return {
    picture: matchPicture(m.map),
    kicker: tl.launch.end !== null ? t('start.inGame') : run?.rejoin ? t('start.rejoiningTitle') : t('start.title'),
    map: mapName(m.map).toUpperCase(),
    sub: `${kind(m.ranked)} ${modeLabel(m.mode)} · ${regionLabel(m.region).toUpperCase()} · ${textOf(m.instance).toUpperCase()}`,
    teams: teams(m),
    // lock, server, the shared map and files row, ready, launch
    rows: [[rows[0]], [rows[1]], [rows[2], rows[3]], [rows[4]], [rows[5]]],
    percent: overallPercent(tl, s.now, s.progress && s.progress.stage !== 'done' ? s.progress : null),
  };
}

// Game time: since the match started (a site time), else since the player connected (a page time).
export function gameClock(m = view.m, run = view.run) {
  const started = parseTime(m?.startedAt);
  if (started !== null) return formatClock(s.now + w.skew - started);
  return typeof run?.connectedAt === 'number' ? formatClock(s.now - run.connectedAt) : '0:00';
}

function inGameView() {
  if (!view.ingame) return null;
  return { picture: matchPicture(view.m.map), clock: gameClock(), description: matchDescription() };
}

function resultView() {
  const r = s.post;
  if (!r || view.ingame) return null;
  const victory = Boolean(r.winner);
  const { opponents } = sides(r, view.name);
  const parts = [
    `${kind(r.ranked)} ${modeLabel(r.mode)}`,
    mapName(r.map).toUpperCase(),
    formatClock((Number(r.durationSeconds) || 0) * 1000),
  ];
  if (opponents.length > 0) parts.push(t('post.vs', { names: opponents.map((p) => textOf(p.name)).join(', ').toUpperCase() }));
  const cards = cardOrder(r, view.name).map(({ player, mine }) => {
    const name = mine && player.name === undefined ? view.name : textOf(player.name);
    const faction = typeof player.faction === 'string' && player.faction ? factionName(player.faction) : '—';
    const delta = typeof player.delta === 'number' && r.ranked ? ` · ${t('common.rp', { n: signed(player.delta) })}` : '';
    return {
      mine,
      tag: mine ? t('common.you') : player.isBot ? t('common.bot') : t('post.ally'),
      head: player.isBot ? factionPicture(player.faction) : avatarUrl(name, 64),
      name,
      stat: `${faction}${delta}`,
    };
  });
  const rate = rating(r, s.player);
  const rank = textOf(s.player?.rank) ? textOf(s.player.rank).toUpperCase() : t('home.unranked');
  return {
    victory,
    title: victory ? t('post.victory') : t('post.defeat'),
    description: parts.join(' · '),
    cards,
    ranked: Boolean(r.ranked),
    value: r.ranked ? t('common.rp', { n: signed(rate.delta) }) : kind(false),
    valueColor: r.ranked ? (rate.delta > 0 ? '#55ff55' : '#ff6a4d') : '#9a9fc1',
    line: r.ranked
      ? `${rank} · ${grouped(rate.before)} → ${grouped(rate.after)}`
      : view.rankedOn ? t('post.unrated') : t('home.ladderSoon'),
  };
}

function rejoinNotice() {
  const c = s.crash;
  const m = view.m;
  if (s.screen !== 'app' || !c || !m) return null;
  // A deadline of the server counts by the server's clock; the fallback by the page's.
  const deadline = parseTime(m.rejoinDeadline);
  const left = deadline !== null ? timeLeft(deadline, s.now, w.skew) : Math.max(0, c.at + REJOIN_FALLBACK_MS - s.now);
  return {
    label: c.left ? t('ingame.title') : t('crash.title'),
    title: c.left ? t('crash.left') : t('crash.closed'),
    body: t('crash.body', { map: textOf(m.instance).toUpperCase() }),
    timeLeft: formatClock(left),
  };
}

function gameCrashNotice() {
  if (s.screen !== 'app' || !s.gameCrash || rejoinNotice()) return null;
  return { title: t('crash.title') };
}

const foundShown = $derived.by(foundOverlay);
const voteShown = $derived.by(voteOverlay);
const startingShown = $derived.by(startingOverlay);
const ingameShown = $derived.by(inGameView);
const resultShown = $derived.by(resultView);
const rejoinShown = $derived.by(rejoinNotice);
const gameCrashShown = $derived.by(gameCrashNotice);

export const matchView = {
  get found() { return foundShown; },
  get vote() { return voteShown; },
  get starting() { return startingShown; },
  get ingame() { return ingameShown; },
  get result() { return resultShown; },
  get rejoin() { return rejoinShown; },
  get gameCrash() { return gameCrashShown; },
};
