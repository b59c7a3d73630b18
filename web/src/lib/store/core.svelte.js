// The store's shared operations: the web API wrapper, toasts, settings, timers and the polls.
// The areas hear a new status through the event module.
import { appWindow, invoke } from '../api.js';
import { saveSetting } from '../settings.js';
import { RESOLUTIONS, MAP_PLACEHOLDER, TOAST_MS } from '../tables.js';
import { openable, sitePicture } from '../links.js';
import { parseTime } from '../format.js';
import { same } from '../same.js';
import { t } from '../translate.js';
import { s, w } from './state.svelte.js';
import { presence } from './presence.svelte.js';
import { emit, on } from './events.js';
import { list, text } from '../reply.js';

export const EXPIRED = 'Session expired. Sign in again.';

const ignore = () => {};

// ---- the web API --------------------------------------------------------------------------

// The reply's JSON value (null for an empty reply), or the back end's message as the failure:
// EXPIRED for 401, the reply's `error`, "HTTP " and the status, "bad path", a transport text.
export async function callApi(method, path, body) {
  const reply = await invoke('api', { method, path, body: body ?? null });
  return reply ?? null;
}

// A button's call: null when it failed (the message is toasted), true when done without a
// reply body, else the reply. Success starts a status poll.
export async function act(method, path, body, success) {
  let reply;
  try {
    reply = await callApi(method, path, body);
  } catch (message) {
    toast(message);
    return null;
  }
  if (success) toast(success);
  poll().catch(ignore);
  return reply ?? true;
}

// ---- small shared operations ---------------------------------------------------------------

export function set(fields) {
  Object.assign(s, fields);
}

export function toast(text) {
  s.toast = String(text);
  s.toastAt = Date.now();
}

export function pref(name, value) {
  s[name] = value;
  saveSetting(name, value);
}

export function attention(on) {
  appWindow.requestUserAttention(on ? 'critical' : null).catch(ignore);
}

// Always a text, since callers upper-case it: a folder that is no text reads as none, a name
// that is no text as its folder.
export function mapName(folder) {
  folder = text(folder);
  if (folder === '') return '';
  if (folder === 'random') return t('common.randomMap');
  return text(list(s.maps).find((m) => m?.folder === folder)?.name, folder);
}

export function regionLabel(code) {
  code = text(code);
  if (code === '') return '';
  return text(list(s.regions).find((r) => r?.code === code)?.name, code.toUpperCase());
}

// A map's picture, only as an https address on the project site; else the placeholder.
export function art(folder) {
  const map = list(s.maps).find((m) => m?.folder === folder);
  if (!map?.image) return MAP_PLACEHOLDER;
  return sitePicture(s.info?.website, `${s.info?.website ?? ''}${map.image}`) ?? MAP_PLACEHOLDER;
}

export function gameOpts(extra = {}) {
  const size = Object.hasOwn(RESOLUTIONS, s.res) ? RESOLUTIONS[s.res] : { width: 0, height: 0 };
  return { ram: s.ram, width: size.width, height: size.height, fullscreen: s.fullscreen, ...extra };
}

// `skew`: the site's clock minus the page's, from a reply's `now`. The ticked clock is brought
// to the same moment, so a countdown first shows its whole span.
export function siteClock(serverNow) {
  const at = parseTime(serverNow);
  if (at === null) return;
  s.now = Date.now();
  w.skew = at - s.now;
}

export function needsUpdate() {
  return Boolean(s.info?.required || s.info?.update || s.modUpdate);
}

// ---- timers -------------------------------------------------------------------------------

// One timed kind. A timer fires whether or not its last run has finished: runs may overlap,
// and the replies' order is the polls' business. A slow status poll is no failed one: only a
// failure marks the site down, so a site that answers late never flips the offline banner.
export function every(kind, period, run) {
  return setInterval(() => {
    Promise.resolve().then(run).catch(ignore);
  }, period);
}

export function stopTimer(kind) {
  clearInterval(w.timers[kind]);
  delete w.timers[kind];
}

export function stopTimers() {
  for (const kind of Object.keys(w.timers)) stopTimer(kind);
}

// ---- polls --------------------------------------------------------------------------------

// Replies of the polls started so far are dropped. The fence is only ever raised here: a
// sign-out holds it up until it is done.
export function dropPollsSoFar() {
  w.minSeq = Math.max(w.minSeq, w.seq + 1);
}

export async function poll() {
  if (s.screen !== 'app' || s.expired) return;
  const n = ++w.seq;
  let reply;
  try {
    reply = await callApi('GET', '/api/launcher/me');
  } catch (message) {
    if (n < w.minSeq) return;
    if (message === EXPIRED) s.expired = true;
    else if (n > w.applied) s.down = true;
    return;
  }
  // Replies land in any order: only one newer than every reply applied so far counts.
  if (n < w.minSeq || n <= w.applied) return;
  if (s.screen !== 'app' || s.expired) return;
  // A reply that is no status record (a page of text, a list) is a failed poll, not an empty status.
  if (reply === null || typeof reply !== 'object' || Array.isArray(reply)) {
    s.down = true;
    return;
  }
  w.applied = n;
  const prev = s.status;
  s.down = false;
  s.player = same(s.player, reply.player ?? null);
  const st = reply?.status && typeof reply.status === 'object' ? reply.status : {};
  s.status = same(prev, st);
  const first = w.firstPoll;
  w.firstPoll = false;
  emit('status', st, prev, first);
  presence();
}

export async function slowPoll() {
  if (s.screen !== 'app') return;
  /** @type {Promise<unknown>[]} */
  const jobs = [
    Promise.allSettled([callApi('GET', '/api/launcher/stats'), callApi('GET', '/api/launcher/queues')]).then(
      ([stats, queues]) => {
        s.stats = same(s.stats, stats.status === 'fulfilled' ? stats.value : null);
        s.queues = same(s.queues, queues.status === 'fulfilled' ? list(queues.value) : []);
      },
    ),
  ];
  // A failed refresh keeps the last list; only a list never loaded is marked as failed.
  /** @type {(kind: string, path: string, put: (v: any) => void) => Promise<boolean>} */
  const load = (kind, path, put) => callApi('GET', path).then((v) => {
    put(v);
    w.loaded.add(kind);
    return true;
  }, () => w.loaded.has(kind));
  if (s.tab === 'live' || s.tab === 'play') {
    jobs.push(load('live', '/api/launcher/live', (v) => (s.live = same(s.live, list(v))))
      .then((shown) => (s.liveFailed = !shown)));
  }
  if ((s.tab === 'lobbies' || s.tab === 'play') && !s.status?.lobby) {
    const lists = [
      load('lobbies', '/api/launcher/lobbies', (v) => (s.lobbyList = same(s.lobbyList, list(v)))),
      load('p2p', '/api/p2p/list', (v) => (s.p2pList = same(s.p2pList, list(v?.games)))),
    ];
    jobs.push(Promise.all(lists).then((shown) => (s.lobbyListFailed = !shown.every(Boolean))));
  }
  await Promise.all(jobs);
}

export function tick() {
  s.now = Date.now();
  if (s.toast !== null && s.now - s.toastAt > TOAST_MS) s.toast = null;
}

// Links leave the page through `open`, and only the kinds the page may open.
export function openLink(target) {
  if (!openable(target)) return;
  invoke('open', { target }).catch(ignore);
}

// ---- the status between polls -------------------------------------------------------------

// The status still names a lobby just left until the next poll: no refresh may bring it back.
export function statusWithoutLobby() {
  if (s.status?.lobby) s.status = { ...s.status, lobby: undefined };
}

on('signed-out', () => {
  s.status = {};
});
