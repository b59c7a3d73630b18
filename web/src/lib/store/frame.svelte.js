// The application frame: tabs, the sidebar's boxes and links, the banner, updates.
import { text } from '../reply.js';
import { invoke } from '../api.js';
import { formatClock, packVersion, parseTime } from '../format.js';
import { AUTHOR_PAGE, CONTACT_EMAIL, DISCORD_INVITE, SITE_ORIGIN, SUPPORT_PAGE } from '../links.js';
import { NAV_ITEMS, UPDATE_CHECK_GAP } from '../tables.js';
import { t } from '../translate.js';
import { s, w } from './state.svelte.js';
import { act, callApi, openLink, poll, regionLabel, slowPoll, toast } from './core.svelte.js';
import { view } from './view.svelte.js';
import { loadBoard, loadProfile } from './profile.svelte.js';
import { loadPacks } from './settings.svelte.js';
import { playSolo } from './lobby.svelte.js';
import { launchBlocked } from './match.svelte.js';

const ignore = () => {};

export function openTab(tab) {
  s.tab = tab;
  s.regionOpen = false;
  if (tab === 'settings') loadPacks();
  if (tab === 'profile' || tab === 'leaderboard') loadProfile();
  if (tab === 'leaderboard') loadBoard();
  if (tab === 'live' || tab === 'lobbies') slowPoll().catch(ignore);
}

// RETRY of a tab whose load failed: loads it again as its opening does.
export function retryTab() {
  toast(t('banner.checking'));
  openTab(s.tab);
}

const modPairs = (doc) => JSON.stringify(doc.mods.map((m) => [m?.file ?? null, m?.sha256 ?? null]));

// The quick launcher check and the mod list comparison; a found mod update takes the player
// out of the queue or the lobby unless a match is on.
export async function checkUpdates(force = false) {
  const st = s.status ?? {};
  const recent = w.lastCheck !== null && Date.now() - w.lastCheck < UPDATE_CHECK_GAP;
  if (!force && !st.queue && !st.lobby && recent) return;
  w.lastCheck = Date.now();
  try {
    const quick = await invoke('boot', { quick: true });
    if (quick && typeof quick === 'object') s.info = { ...(s.info ?? {}), ...quick };
  } catch {
    // info stays as it was
  }
  let doc = null;
  try {
    doc = await callApi('GET', '/api/launcher/version');
  } catch {
    return;
  }
  if (!Array.isArray(doc?.mods) || !Array.isArray(s.ver?.mods) || s.modUpdate) return;
  if (modPairs(doc) === modPairs(s.ver)) return;
  const next = packVersion(doc);
  s.modUpdate = next === null || next === packVersion(s.ver) ? 'mods' : next;
  // Decided on the status as it is now, not as it was when the check began.
  const now = s.status ?? {};
  if (now.match || now.offer) return;
  if (now.queue) await act('DELETE', '/api/launcher/queue');
  if (now.lobby) {
    await act('POST', `/api/launcher/lobbies/${encodeURIComponent(now.lobby.id)}/leave`);
    s.lobby = null;
  }
  toast(t('update.outToast'));
}

export function restartForUpdate() {
  // A `play` still out counts as a running game: the restart would cut its preparation.
  if (launchBlocked() || s.status?.queue) {
    toast(t('toast.finishFirst'));
    return;
  }
  // A restart now would end a game-folder move half-way.
  if (s.moving) {
    toast(t('settings.moving'));
    return;
  }
  invoke('restart').catch(ignore);
}

// The sidebar's tutorial: a solo game with the tutorial flag, under the free-play guards.
export function startTutorial() {
  return playSolo(true);
}

export function bannerAction() {
  const b = frameView.banner;
  if (!b?.button) return;
  if (b.kind === 'required' || (b.kind === 'available' && !s.down)) {
    restartForUpdate();
  } else if (s.down) {
    toast(t('banner.checking'));
    poll().catch(ignore);
  }
}

export const links = {
  discord: () => openLink(DISCORD_INVITE),
  support: () => openLink(SUPPORT_PAGE),
  author: () => openLink(AUTHOR_PAGE),
  website: () => openLink(frameView.website),
  email: () => openLink(`mailto:${CONTACT_EMAIL}`),
};

// ---- what the frame shows -------------------------------------------------------------------

function punishmentTitle(p) {
  let title = text(p.type).replace('_', ' ').toUpperCase();
  const until = parseTime(p.expiresAt);
  if (until !== null) title += ` ${t('banner.until', { date: new Date(until).toLocaleString() }).toUpperCase()}`;
  return title;
}

// The one banner: the first case that applies.
function banner() {
  const info = s.info ?? {};
  const st = s.status ?? {};
  if (info.required) {
    return { kind: 'required', title: t('banner.required'), body: t('banner.tooOld', { version: info.version ?? '' }),
      button: t('banner.restart') };
  }
  if (st.punishment && typeof st.punishment === 'object') {
    const p = st.punishment;
    return { kind: 'punishment', title: punishmentTitle(p), body: text(p.reason) || t('banner.noReason'),
      button: null };
  }
  if (s.down) {
    return { kind: 'offline', title: t('banner.offline'), body: t('banner.offlineBody'), button: t('common.retry') };
  }
  if (info.update || s.modUpdate) {
    const body = info.update
      ? t('banner.launcherOut', { version: info.update })
      : s.modUpdate === 'mods'
        ? t('banner.modsOut')
        : t('banner.kamOut', { version: String(s.modUpdate).toUpperCase() });
    return { kind: 'available', title: t('banner.available'), body, button: t('banner.restart') };
  }
  return null;
}

function fileStatus() {
  const p = s.progress;
  const required = Boolean(s.info?.required);
  let text;
  let state = 'ready';
  if (s.screen === 'app' && p && p.stage !== 'done') {
    const total = Number(p.total) || 1;
    const pct = Math.round(((Number(p.done) || 0) / total) * 100);
    text = t('files.updating', { pct });
    state = 'updating';
  } else if (required) {
    text = t('files.launcherUpdate');
  } else {
    const v = packVersion(s.ver);
    text = t('files.ready', { name: v ? t('files.kam', { version: v.toUpperCase() }) : t('files.game') });
  }
  if (required) state = 'required';
  return { text, state };
}

function navItems() {
  // A list that could not be refreshed is not counted.
  const liveCount = Array.isArray(s.live) && !s.liveFailed ? s.live.length : 0;
  return NAV_ITEMS.map((item) => {
    let tag = '';
    if (item.id === 'live') tag = view.ingame ? t('common.you') : liveCount > 0 ? String(liveCount) : '';
    if (item.id === 'leaderboard' && !view.rankedOn) tag = t('nav.soon');
    return { ...item, label: t(item.key), selected: s.tab === item.id, tag };
  });
}

function queueBox() {
  if (!view.inQueue) return null;
  const q = view.q;
  const since = parseTime(q.since);
  const mode = view.modeOfQueue(q.queue).name;
  const modeName = mode.charAt(0) + mode.slice(1).toLowerCase();
  const waiting = Number(view.queueOf(q.queue)?.waiting) || 0;
  const line = [modeName, regionLabel(q.region), t('queue.waiting', { n: waiting })].join(' · ');
  return { clock: formatClock(since === null ? 0 : s.now + w.skew - since), line };
}

function inGameBox() {
  if (!view.ingame) return null;
  // The match start is a site time, the connection a page time.
  const started = parseTime(view.m?.startedAt);
  const from = started !== null ? started - w.skew : parseTime(view.run?.connectedAt);
  return { clock: from === null ? '0:00' : formatClock(s.now - from) };
}

// One derived value each: the clock moves only the boxes that show a time.
const frameBanner = $derived.by(banner);
const frameFiles = $derived.by(fileStatus);
const frameEngine = $derived(t('files.engine', { forge: s.ver?.forge ?? '47.4.0' }));
const frameNav = $derived.by(navItems);
const frameQueue = $derived.by(queueBox);
const frameInGame = $derived.by(inGameBox);
const frameWebsite = $derived(typeof s.info?.website === 'string' && s.info.website ? s.info.website : SITE_ORIGIN);
const frameToast = $derived(s.screen === 'app' ? s.toast : null);

export const frameView = {
  get banner() { return frameBanner; },
  get files() { return frameFiles; },
  get engine() { return frameEngine; },
  get nav() { return frameNav; },
  get queueBox() { return frameQueue; },
  get inGameBox() { return frameInGame; },
  get website() { return frameWebsite; },
  get email() { return CONTACT_EMAIL; },
  get toast() { return frameToast; },
};
