// The player's record and the ladder: win rates, streaks, faction cards, history rows, medals.
// Plain functions of reply values, so screens and tests share them.
import { list, text } from './reply.js';

// A count or rating from a reply; missing or unreadable values count as 0.
export const count = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// The three factions in their fixed order, with their name text and picture.
export const FACTIONS = [
  { id: 'villagers', key: 'faction.villagers', picture: '/assets/villager.png' },
  { id: 'monsters', key: 'faction.monsters', picture: '/assets/creeper.png' },
  { id: 'piglins', key: 'faction.piglins', picture: '/assets/grunt.png' },
];

// The faction row of a faction name in any letter case, or null for anything else.
export function factionOf(name) {
  const id = typeof name === 'string' ? name.toLowerCase() : '';
  return FACTIONS.find((f) => f.id === id) ?? null;
}

// Whole percent of games won; 0 without games.
export function winRate(wins, losses) {
  const w = count(wins), l = count(losses);
  return w + l > 0 ? Math.round((w / (w + l)) * 100) : 0;
}

// "W4" for a winning streak, "L3" for a losing one, "—" for none or before the profile came.
export function streakText(profile) {
  const n = count(profile?.currentStreak);
  if (n > 0) return `W${n}`;
  if (n < 0) return `L${-n}`;
  return '—';
}

// The player's record with one faction, from the profile's `factions` list.
export function factionRecord(profile, faction) {
  const entry = list(profile?.factions).find((e) => factionOf(e?.faction)?.id === faction.id);
  const games = Math.max(0, count(entry?.games));
  const wins = Math.min(games, Math.max(0, count(entry?.wins)));
  return { games, wins, losses: games - wins, pct: games > 0 ? Math.round((wins / games) * 100) : 0 };
}

// What one match-history row shows, apart from the formatting the screen does.
export function historyRow(entry) {
  const result = entry?.voided ? 'void' : entry?.winner ? 'win' : 'loss';
  const delta = count(entry?.delta);
  return {
    result,
    resultKey: `profile.${result}`,
    ranked: !!entry?.ranked,
    modeKey: entry?.ranked ? 'mode.ranked' : 'mode.casual',
    lengthMs: count(entry?.durationSeconds) * 1000,
    // Green only for a gain: an unchanged rating reads red like a loss.
    rp: entry?.ranked ? { delta, tone: delta > 0 ? 'gain' : 'loss' } : null,
  };
}

// The ladder rows that pass the faction filter, in the order received.
export function filterBoard(board, lbFaction) {
  const rows = list(board);
  if (lbFaction === 'all') return rows;
  return rows.filter((e) => typeof e?.mainFaction === 'string' && e.mainFaction.toLowerCase() === lbFaction);
}

// The medal of a place in the filtered list (0 is the first row): the first three have one.
export function medal(index) {
  return ['gold', 'silver', 'bronze'][index] ?? 'plain';
}

// The pinned row of the player's own: place on the unfiltered ladder, main faction and numbers.
export function ownRow(board, player, profile) {
  const rows = list(board);
  const mine = player?.uuid ? rows.find((e) => e?.uuid === player.uuid) : undefined;
  const first = list(profile?.factions)[0]?.faction;
  const main = [mine?.mainFaction, first].find((f) => typeof f === 'string' && f !== '');
  return {
    // A place is a number or a text; anything else shows as none.
    position: text(mine?.position) === '' ? null : mine.position,
    main: main ? main.toUpperCase() : null,
    points: count(player?.points),
    wins: count(player?.wins),
    losses: count(player?.losses),
    rate: winRate(player?.wins, player?.losses),
  };
}
