// The sides, cards and rating of a finished match, from a result record and the signed-in
// player's name.
import { list } from './reply.js';

export const FACTION_PICTURES = {
  villagers: '/assets/villager.png',
  monsters: '/assets/creeper.png',
  piglins: '/assets/grunt.png',
};

const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const records = (v) => list(v).filter((p) => p && typeof p === 'object');

// { me, found, allies, opponents }: `me` is the result's player of that name who is no bot.
export function sides(result, name) {
  const players = records(result?.players);
  const me = players.find((p) => !p.isBot && p.name === name) ?? null;
  const hasTeam = me != null && me.team !== undefined && me.team !== null;
  const allies = hasTeam ? players.filter((p) => p !== me && p.team === me.team) : [];
  const opponents = players.filter((p) => p !== me && !allies.includes(p));
  return { me: me ?? {}, found: me != null, allies, opponents };
}

// Cards in the order shown: the player's card second when there is an ally, else first.
export function cardOrder(result, name) {
  const { me, allies } = sides(result, name);
  const cards = allies.map((p) => ({ player: p, mine: false }));
  cards.splice(allies.length > 0 ? 1 : 0, 0, { player: me, mine: true });
  return cards;
}

// The head of a card: a bot's faction picture (villagers without faction), else the avatar.
export function factionPicture(faction) {
  const key = typeof faction === 'string' ? faction.toLowerCase() : '';
  return FACTION_PICTURES[key] ?? FACTION_PICTURES.villagers;
}

// Rating before and after a ranked match. The result's own rating after the match counts
// first, so an older match opened from the history shows its own numbers; then the player's.
export function rating(result, player) {
  const delta = num(result?.delta) ?? 0;
  const after = num(result?.points) ?? num(player?.points) ?? 0;
  return { delta, after, before: after - delta };
}

// What PLAY AGAIN does for a result: { tab: 'lobbies' } or { mode } to queue.
export function playAgain(result) {
  if (!result?.ranked && result?.mode !== '2v2') return { tab: 'lobbies' };
  return { mode: result?.ranked ? 'ranked' : 'casual' };
}
