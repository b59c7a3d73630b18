// Formatters shared by the screens. A missing or unreadable value gives 0 or an empty text.
import { t } from './translate.js';
import { AVATAR_ORIGIN } from './links.js';
import { list } from './reply.js';

const num = (v) => {
  const n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return typeof n === 'number' && Number.isFinite(n) ? n : 0;
};

// Minutes, a colon and two-digit seconds.
export function formatClock(ms) {
  const s = Math.max(0, Math.floor(num(ms) / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

// The colour of a latency; no value reads as a bad one.
export function pingColor(ms) {
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return '#ff6a4d';
  if (ms < 60) return '#55ff55';
  if (ms < 150) return '#fbeb3c';
  return '#ff6a4d';
}

// A chip of a choice among a few: the chosen one is lit.
export function chipStyle(selected) {
  return selected
    ? { background: '#2f2418', color: '#fef481', shadow: 'inset 0 -3px 0 0 #f19a0f' }
    : { background: '#1c1b21', color: '#9a9fc1', shadow: 'inset 0 -3px 0 0 rgba(0,0,0,.5)' };
}

// An on/off switch: its track, where its knob sits, its word and the word's colour.
export function toggleStyle(on) {
  return on
    ? { track: '#f19a0f', knob: '22px', label: t('common.on'), labelColor: '#fef481' }
    : { track: '#14131a', knob: '0px', label: t('common.off'), labelColor: '#8a8fb3' };
}

export function avatarUrl(name, size = 32) {
  return `${AVATAR_ORIGIN}/avatar/${encodeURIComponent(name || 'steve')}/${size}`;
}

export function signed(n) {
  const v = num(n);
  return v > 0 ? `+${v}` : String(v);
}

export function modeLabel(mode) {
  if (typeof mode !== 'string') return '';
  return mode.replace(/ffa_(\d)/, t('mode.ffa')).toUpperCase();
}

export function modeSize(mode) {
  if (typeof mode !== 'string') return 0;
  const ffa = /^ffa_(\d)$/.exec(mode);
  if (ffa) return Number(ffa[1]);
  const parts = mode.split(/v+/);
  if (/^(\d)(v+\1)+$/.test(mode)) return Number(parts[0]) * parts.length;
  return 0;
}

// Milliseconds since the epoch of an ISO 8601 text, or null.
export function parseTime(time) {
  if (time === null || time === undefined || time === '') return null;
  const ms = typeof time === 'number' ? time : Date.parse(time);
  return Number.isFinite(ms) ? ms : null;
}

const round = (x) => Math.floor(x + 0.5);

// The unit is chosen from the unrounded age, and each count is rounded from that same age:
// 59.6 minutes reads 60M AGO, 47.5 hours YESTERDAY, 59.5 hours 2D AGO.
export function timeAgo(time, now = Date.now()) {
  const at = parseTime(time);
  if (at === null) return '';
  const hours = (now - at) / 3600000;
  if (hours < 1) return t('time.minutesAgo', { n: Math.max(1, round(hours * 60)) });
  if (hours < 24) return t('time.hoursAgo', { n: round(hours) });
  if (hours < 48) return t('time.yesterday');
  return t('time.daysAgo', { n: round(hours / 24) });
}

export function capacity(lobby) {
  return lobby?.capacity ?? lobby?.size;
}

export function packVersion(doc) {
  const mods = list(doc?.mods);
  for (const mod of mods) {
    const m = /karrowmere[-_ ]?([A-Za-z0-9_.]+)\.jar$/i.exec(typeof mod?.file === 'string' ? mod.file : '');
    if (m) return m[1];
  }
  return null;
}

// "en-US" digit grouping; a missing number shows as 0.
export function grouped(n) {
  return num(n).toLocaleString('en-US');
}
