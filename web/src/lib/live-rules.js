// Rules of the live screen's cards: rating, running time, teams and the one button.
import { formatClock, parseTime } from './format.js';
import { count, list, record } from './reply.js';

// The players of a live match that are objects; anything else in the list is skipped.
export const livePlayers = (players) => list(players).filter((p) => record(p) !== null);

// The spectator limit, or null for none (absent, null or not a number).
export const spectatorLimit = (match) => count(record(match)?.maxSpectators);
export const spectatorCount = (match) => count(record(match)?.spectators) ?? 0;

// No limit when `maxSpectators` is null or absent.
export function isFull(match) {
  const limit = spectatorLimit(match);
  return limit !== null && spectatorCount(match) >= limit;
}

// Which of the three footers a card has: ranked matches cannot be watched at all.
export function cardAction(match) {
  if (match?.ranked) return 'none';
  return isFull(match) ? 'full' : 'watch';
}

// The mean rating of the players that have one, rounded; null when none has.
export function averageRating(players) {
  const points = livePlayers(players).map((p) => count(p.points)).filter((v) => v !== null);
  if (!points.length) return null;
  return Math.round(points.reduce((a, b) => a + b, 0) / points.length);
}

export function runningTime(startedAt, now) {
  const at = parseTime(startedAt);
  return at == null ? formatClock(0) : formatClock(now - at);
}

// The first player's team on the left, everybody else on the right.
export function teams(players) {
  const all = livePlayers(players);
  if (!all.length) return [[], []];
  const first = all[0].team;
  return [all.filter((p) => p.team === first), all.filter((p) => p.team !== first)];
}

export function headerCounts(live) {
  const matches = list(live).filter((m) => record(m) !== null);
  return { n: matches.length, watching: matches.reduce((a, m) => a + spectatorCount(m), 0) };
}

// The own match's clock: running once the in-game view applies, else "STARTING".
export function ownMatchTime(match, ingame, now) {
  if (ingame && parseTime(match?.startedAt) != null) return runningTime(match.startedAt, now);
  return null;
}
