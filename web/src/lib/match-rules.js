// Rules of the match road that need no store: the accept and vote counters, the vote counts
// shown before the server answers, and the rules that stop a match game.
import { list, record } from './reply.js';

export const ACCEPT_MS = 15000;
export const VOTE_MS = 15000;
export const RED_BELOW_MS = 5000;
export const MAX_CANDIDATES = 3;
export const GONE_STOP_MS = 130000;
export const LOST_STOP_MS = 5000;

const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

// Milliseconds of an ISO 8601 text (or a number), or null.
export function timeOf(value) {
  if (typeof value === 'number') return num(value);
  if (typeof value !== 'string' || value === '') return null;
  return num(Date.parse(value));
}

// Time left until a server time, by the server's clock (page clock plus `skew`); a missing or
// unreadable time leaves no time.
export function timeLeft(until, now, skew = 0) {
  const end = timeOf(until);
  if (end === null) return 0;
  return Math.max(0, end - (now + (num(skew) ?? 0)));
}

export const seconds = (ms) => Math.ceil(Math.max(0, ms) / 1000);
export const urgent = (ms) => ms < RED_BELOW_MS;

// Width of the accept bar in percent of a full bar; an offer longer than that runs past 100.
export const acceptPercent = (left) => (left / ACCEPT_MS) * 100;

// Width of the vote bar in percent of the vote's length, never above 100.
export const votePercent = (left, span) => (span > 0 ? Math.min(100, (left / span) * 100) : 0);

// Seats of an offer as whole players, at most MAX_SEATS: the overlay draws one mark per seat.
export const MAX_SEATS = 16;
export function seats(offer) {
  const n = Math.floor(num(offer?.players) ?? 0);
  return n > 0 ? Math.min(n, MAX_SEATS) : 2;
}

export function acceptedCount(offer) {
  const n = num(offer?.acceptedCount);
  if (n !== null) return n;
  return offer?.accepted ? 1 : 0;
}

// Vote length of an offer in the vote phase: its vote end minus its server time.
export function voteSpanOf(offer) {
  const span = (timeOf(offer?.voteEndsAt) ?? NaN) - (timeOf(offer?.now) ?? NaN);
  return Number.isFinite(span) && span !== 0 ? span : VOTE_MS;
}

// The choice that counts for this page: the server's record overlaid by the local votes for
// the same offer. `local` is { id, v }.
export function effectiveVote(offer, local) {
  const server = offer?.myVote && typeof offer.myVote === 'object' ? offer.myVote : {};
  const mine = local && local.id === offer?.id ? local.v : {};
  return { ...server, ...mine };
}

const has = (obj, key) => obj != null && obj[key] !== undefined && obj[key] !== null;

// The server's count of an option, moved by this page's choice that the server has not seen yet.
export function adjustedCount(serverCount, key, value, offer, local) {
  const server = offer?.myVote && typeof offer.myVote === 'object' ? offer.myVote : {};
  const mine = effectiveVote(offer, local);
  let n = num(serverCount) ?? 0;
  const serverIs = has(server, key) && server[key] === value;
  const mineIs = has(mine, key) && mine[key] === value;
  if (serverIs && !mineIs) n -= 1;
  if (mineIs && !serverIs) n += 1;
  return n;
}

export function hasFog(offer) {
  return offer?.fogVotes != null && typeof offer.fogVotes === 'object';
}

// { voted, total, wait } of the vote footer; `wait` is 'others', 'mapFog' or 'map'.
export function voteStatus(offer, local) {
  const server = offer?.myVote && typeof offer.myVote === 'object' ? offer.myVote : {};
  const mine = effectiveVote(offer, local);
  const voted = (num(offer?.voted) ?? 0) + (!has(server, 'map') && has(mine, 'map') ? 1 : 0);
  const total = num(offer?.total) ?? seats(offer);
  const fog = hasFog(offer);
  let wait = 'map';
  if (has(mine, 'map') && (!fog || has(mine, 'fog'))) wait = 'others';
  else if (fog) wait = 'mapFog';
  return { voted, total, wait };
}

// The maps shown in the vote: the first candidates as the site sent them.
export function candidates(offer) {
  return list(offer?.candidates).slice(0, MAX_CANDIDATES).filter((c) => record(c) !== null);
}

// Stop rules for a match game: applied at every poll while a game runs whose run has seen the
// player connected. `run` keeps `lostAt` (reset when the player is back) and `overAt` (kept for
// the run once set). Returns the new { lostAt, overAt } and whether to stop the game.
export function stopCheck(run, match, now) {
  // Before the match has seen the player's game neither rule applies.
  if (run.connectedAt == null) return { lostAt: run.lostAt ?? null, overAt: run.overAt ?? null, stop: false };
  const same = match != null && match.matchId === run.matchId;
  const over = !same;
  const lost = same && !match.connected;
  const lostAt = lost ? (run.lostAt ?? now) : null;
  const overAt = over ? (run.overAt ?? now) : (run.overAt ?? null);
  const stop =
    (over && now - overAt >= GONE_STOP_MS) || (lostAt !== null && now - lostAt >= LOST_STOP_MS);
  return { lostAt, overAt, stop };
}
