// Rules of the live screen's cards: rating, running time, teams and the one button.
import { formatClock, parseTime } from './format.js';

// No limit when `maxSpectators` is null or absent.
export function isFull(match) {
  return match?.maxSpectators != null && (Number(match.spectators) || 0) >= match.maxSpectators;
}

// Which of the three footers a card has: ranked matches cannot be watched at all.
export function cardAction(match) {
  if (match?.ranked) return 'none';
  return isFull(match) ? 'full' : 'watch';
}

// The mean rating of the players that have one, rounded; null when none has.
export function averageRating(players) {
  const points = (players ?? []).map((p) => p?.points)
    .filter((v) => v != null && Number.isFinite(Number(v))).map(Number);
  if (!points.length) return null;
  return Math.round(points.reduce((a, b) => a + b, 0) / points.length);
}

export function runningTime(startedAt, now) {
  const at = parseTime(startedAt);
  return at == null ? formatClock(0) : formatClock(now - at);
}

// The first player's team on the left, everybody else on the right.
export function teams(players) {
  const list = players ?? [];
  if (!list.length) return [[], []];
  const first = list[0].team;
  return [list.filter((p) => p.team === first), list.filter((p) => p.team !== first)];
}

export function headerCounts(live) {
  const list = live ?? [];
  return { n: list.length, watching: list.reduce((a, m) => a + (Number(m?.spectators) || 0), 0) };
}

// The own match's clock: running once the in-game view applies, else "STARTING".
export function ownMatchTime(match, ingame, now) {
  if (ingame && parseTime(match?.startedAt) != null) return runningTime(match.startedAt, now);
  return null;
}
