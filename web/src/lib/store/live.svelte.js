// Live matches and spectating.
import { t } from '../translate.js';
import {
  averageRating, cardAction, headerCounts, ownMatchTime, runningTime, spectatorCount, spectatorLimit, teams,
} from '../live-rules.js';
import { list, text } from '../reply.js';
import { same } from '../same.js';
import { s } from './state.svelte.js';
import { act, mapName, needsUpdate, toast } from './core.svelte.js';
import { view } from './view.svelte.js';
import { emit } from './events.js';

/** WATCH on a live card: asks to spectate; the status then starts the match road. Nothing
 * happens while an update is pending; the service decides the rest. */
export async function watch(match) {
  if (!match?.matchId || cardAction(match) !== 'watch' || needsUpdate()) return;
  const done = await act('POST', `/api/launcher/live/${encodeURIComponent(match.matchId)}/watch`);
  if (done === null) return;
  emit('watch-asked', match.matchId);
  toast(t('live.opening', { map: mapName(match.map) }));
}

// ---- what the live screen shows ------------------------------------------------------------

function card(match, now) {
  const named = (p) => ({ name: text(p.name) });
  const [left, right] = teams(match.players);
  const avg = averageRating(match.players);
  const limit = spectatorLimit(match);
  return {
    match,
    map: mapName(match.map).toUpperCase(),
    region: text(match.region).toUpperCase(),
    left: left.map(named),
    right: right.map(named),
    action: cardAction(match),
    rating: avg === null ? '—' : t('live.avg', { n: avg }),
    time: runningTime(match.startedAt, now),
    watching: t('live.watching', { n: spectatorCount(match) }) + (limit !== null ? ` / ${limit}` : ''),
  };
}

// The cards are built again at each tick; the last ones stay while they read the same, so
// the list is gone through only when a time it shows moved.
let lastShown = null;
const shown = $derived.by(() => {
  const live = list(s.live);
  const m = view.m;
  const now = s.now;
  return (lastShown = same(lastShown, {
    counts: headerCounts(live),
    cards: live.filter((x) => x && typeof x === 'object').map((x) => card(x, now)),
    own: m ? { match: m, time: ownMatchTime(m, view.ingame, now) } : null,
  }));
});

export const liveView = {
  get counts() { return shown.counts; },
  get cards() { return shown.cards; },
  get own() { return shown.own; },
  get failed() { return s.liveFailed; },
};
