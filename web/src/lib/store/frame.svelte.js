// The application frame: the sidebar's boxes and links, the banner and its button.
import { list, text } from '../reply.js';
import { formatClock, packVersion, parseTime } from '../format.js';
import { AUTHOR_PAGE, CONTACT_EMAIL, DISCORD_INVITE, SITE_ORIGIN, SUPPORT_PAGE } from '../links.js';
import { NAV_ITEMS } from '../tables.js';
import { t } from '../translate.js';
import { s } from './state.svelte.js';
import { openLink, poll, regionLabel, toast } from './core.svelte.js';
import { view } from './view.svelte.js';
import { restartForUpdate } from './updates.svelte.js';

const ignore = () => {};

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
  const liveCount = list(s.live).length;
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
  return { clock: formatClock(since === null ? 0 : s.now - since), line };
}

function inGameBox() {
  if (!view.ingame) return null;
  const from = parseTime(view.m?.startedAt) ?? parseTime(view.run?.connectedAt);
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
