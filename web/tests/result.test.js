import { expect, test } from 'vitest';
import { sides, cardOrder, factionPicture, rating, playAgain } from '../src/lib/result.js';

const players = [
  { name: 'Foe', team: 2 },
  { name: 'Pal', team: 1 },
  { name: 'Me', team: 1 },
  { name: 'Bot', isBot: true, team: 2, faction: 'Piglins' },
];

test.each([
  ['2v2: ally first, me second', players, ['Pal', 'Me']],
  ['1v1: me alone', [{ name: 'Me', team: 1 }, { name: 'Foe', team: 2 }], ['Me']],
  ['not in the list: only my card', [{ name: 'Foe', team: 2 }], [undefined]],
])('cards %s', (_, list, names) => {
  expect(cardOrder({ players: list }, 'Me').map((c) => c.player.name)).toEqual(names);
});

test('a bot of my name is not me; the unknown player sees everyone as opponent', () => {
  const r = sides({ players: [{ name: 'Me', isBot: true, team: 1 }, { name: 'X', team: 1 }] }, 'Me');
  expect(r.found).toBe(false);
  expect(r.opponents.map((p) => p.name)).toEqual(['Me', 'X']);
  expect(sides({ players }, 'Me').opponents.map((p) => p.name)).toEqual(['Foe', 'Bot']);
});

test.each([
  ['Piglins', '/assets/grunt.png'],
  ['MONSTERS', '/assets/creeper.png'],
  [undefined, '/assets/villager.png'],
  ['dragons', '/assets/villager.png'],
])('faction picture of %s', (f, pic) => {
  expect(factionPicture(f)).toBe(pic);
});

test.each([
  ['+12 on the player\'s 1012', { delta: 12 }, { points: 1012 }, { delta: 12, before: 1000, after: 1012 }],
  ['a history entry keeps its own points', { delta: -8, points: 900 }, { points: 1012 }, { delta: -8, before: 908, after: 900 }],
  ['nothing known', {}, null, { delta: 0, before: 0, after: 0 }],
])('rating: %s', (_, result, player, want) => {
  expect(rating(result, player)).toEqual(want);
});

test.each([
  [{ ranked: false, mode: '1v1' }, { tab: 'lobbies' }],
  [{ ranked: false, mode: '2v2' }, { mode: 'casual' }],
  [{ ranked: true, mode: '1v1' }, { mode: 'ranked' }],
])('play again for %o', (result, want) => {
  expect(playAgain(result)).toEqual(want);
});
