// The Discord status the page asks for, built from the page state. Texts come through the
// translator handed in; `links` holds the invite and the launcher section's address.
import { list } from './reply.js';

const INT32_MIN = -2147483648, INT32_MAX = 2147483647;
const int32 = (v) => Number.isInteger(v) && v >= INT32_MIN && v <= INT32_MAX;

// The back end takes a party only as two whole numbers; anything else sends no party.
export function party(current, max) {
  return int32(current) && int32(max) ? [current, max] : null;
}

// The parts that are not empty, joined by " · "; null when none is left.
export function stateLine(...parts) {
  const kept = parts.filter((p) => typeof p === 'string' && p !== '');
  return kept.length ? kept.join(' · ') : null;
}

const text = (v) => (typeof v === 'string' ? v : '');
const upper = (v) => text(v).toUpperCase();
const mapName = (maps, folder) => text(list(maps).find((m) => m?.folder === folder)?.name);
const grouped = (n) => (typeof n === 'number' && Number.isFinite(n) ? n : 0).toLocaleString('en-US');

// Kind, state line and party of the first case that applies.
export function activity(v, t) {
  const st = v.status ?? {};
  const m = st.match;
  if (m) {
    const mode = m.ranked ? t('presence.ranked', { mode: text(m.mode) }).trim() : text(m.mode);
    return {
      kind: m.role === 'spectator' ? 'watching' : 'match',
      state: stateLine(mode, mapName(v.maps, m.map), upper(m.region)),
      party: null,
    };
  }
  if (v.solo) return { kind: 'freePlay', state: null, party: null };
  const o = st.offer;
  if (o) {
    return {
      kind: 'matchFound',
      state: stateLine(text(o.mode), upper(o.region)),
      party: party(o.acceptedCount, o.players),
    };
  }
  const q = st.queue;
  if (q) {
    const entry = list(v.queues).find((e) => e?.id === q.queue);
    return { kind: 'queue', state: stateLine(text(entry?.name), upper(q.region)), party: null };
  }
  if (st.lobby) {
    const l = v.lobby;
    return {
      kind: 'lobby',
      state: l ? stateLine(text(l.mode), mapName(v.maps, l.map)) : null,
      party: l ? party(list(l.members).length, l.capacity ?? l.size) : null,
    };
  }
  const p = v.player ?? {};
  const shown = v.ver?.rankedEnabled === true && text(p.rank) !== '' && !p.optOut;
  return {
    kind: 'online',
    state: shown ? stateLine(p.rank, t('presence.rp', { rp: grouped(p.points) })) : null,
    party: null,
  };
}

// The status to send, or null to clear the activity.
export function buildStatus(v, t, links, clear = false) {
  if (clear || !v.discordPresence) return null;
  const a = activity(v, t);
  return {
    details: t(`presence.${a.kind}`),
    state: a.state,
    party: a.party,
    buttons: [
      [t('nav.discordTitle'), links.invite],
      [t('presence.getLauncher'), links.launcher],
    ],
  };
}

// The text compared with the last one sent, members in a fixed order.
export function statusJson(status) {
  if (!status) return 'null';
  return JSON.stringify({ details: status.details, state: status.state, party: status.party, buttons: status.buttons });
}
