import { describe, expect, test } from 'vitest';
import {
  factionOf, factionRecord, FACTIONS, filterBoard, historyRow, medal, ownRow, streakText, winRate,
} from '../src/lib/profile-rules.js';

describe('win rate', () => {
  test.each([
    [0, 0, 0],
    [3, 1, 75],
    [1, 2, 33],
    [2, 1, 67],
    [1, 7, 13],
    [undefined, undefined, 0],
    [5, undefined, 100],
    ['x', 2, 0],
  ])('%s wins, %s losses: %s %%', (w, l, pct) => {
    expect(winRate(w, l)).toBe(pct);
  });
});

describe('streak', () => {
  test.each([
    [{ currentStreak: 4 }, 'W4'],
    [{ currentStreak: -3 }, 'L3'],
    [{ currentStreak: 0 }, '—'],
    [{}, '—'],
    [null, '—'],
  ])('%j gives %s', (profile, text) => {
    expect(streakText(profile)).toBe(text);
  });
});

describe('faction cards', () => {
  const villagers = FACTIONS[0];
  test.each([
    ['any letter case', [{ faction: 'ViLLagers', games: 10, wins: 7 }], { games: 10, wins: 7, losses: 3, pct: 70 }],
    ['missing faction', [{ faction: 'piglins', games: 4, wins: 1 }], { games: 0, wins: 0, losses: 0, pct: 0 }],
    ['no profile', undefined, { games: 0, wins: 0, losses: 0, pct: 0 }],
    ['members missing', [{ faction: 'VILLAGERS' }], { games: 0, wins: 0, losses: 0, pct: 0 }],
  ])('%s', (_, factions, record) => {
    expect(factionRecord(factions && { factions }, villagers)).toEqual(record);
  });

  test('pictures by name in any case; anything else has none', () => {
    expect(factionOf('MONSTERS')?.picture).toBe('/assets/creeper.png');
    expect(factionOf('Piglins')?.picture).toBe('/assets/grunt.png');
    expect(factionOf('endermen')).toBeNull();
    expect(factionOf(undefined)).toBeNull();
  });
});

describe('history rows: result and the rating column', () => {
  test.each([
    ['voided', { voided: true, winner: true, ranked: true, delta: 5 }, 'void', { delta: 5, tone: 'gain' }],
    ['ranked win +12', { winner: true, ranked: true, delta: 12 }, 'win', { delta: 12, tone: 'gain' }],
    ['ranked loss -8', { winner: false, ranked: true, delta: -8 }, 'loss', { delta: -8, tone: 'loss' }],
    // Only a gain is green: an unchanged rating reads red.
    ['ranked 0', { winner: false, ranked: true, delta: 0 }, 'loss', { delta: 0, tone: 'loss' }],
    ['ranked, delta missing', { winner: true, ranked: true }, 'win', { delta: 0, tone: 'loss' }],
    ['unranked whatever the delta', { winner: true, ranked: false, delta: 30 }, 'win', null],
  ])('%s', (_, entry, result, rp) => {
    const row = historyRow(entry);
    expect(row.result).toBe(result);
    expect(row.resultKey).toBe(`profile.${result}`);
    expect(row.rp).toEqual(rp);
  });

  test('length in milliseconds, 0 without one', () => {
    expect(historyRow({ durationSeconds: 725 }).lengthMs).toBe(725000);
    expect(historyRow({}).lengthMs).toBe(0);
    expect(historyRow({ ranked: true }).modeKey).toBe('mode.ranked');
    expect(historyRow({}).modeKey).toBe('mode.casual');
  });
});

describe('ladder filter and medals', () => {
  const board = [
    { position: 1, uuid: 'a', mainFaction: 'monsters' },
    { position: 2, uuid: 'b', mainFaction: 'Villagers' },
    { position: 3, uuid: 'c' },
    { position: 4, uuid: 'd', mainFaction: 'villagers' },
    { position: 5, uuid: 'e', mainFaction: 'piglins' },
  ];
  test.each([
    ['all', ['a', 'b', 'c', 'd', 'e']],
    ['villagers', ['b', 'd']],
    ['monsters', ['a']],
    ['piglins', ['e']],
  ])('%s', (filter, uuids) => {
    expect(filterBoard(board, filter).map((e) => e.uuid)).toEqual(uuids);
  });

  test('medals follow the place in the filtered list, not the position', () => {
    const rows = filterBoard(board, 'villagers');
    expect(rows[0].position).toBe(2);
    expect(rows.map((_, i) => medal(i))).toEqual(['gold', 'silver']);
    expect([0, 1, 2, 3, 50].map(medal)).toEqual(['gold', 'silver', 'bronze', 'plain', 'plain']);
  });

  test('a null board filters to nothing', () => {
    expect(filterBoard(null, 'all')).toEqual([]);
  });
});

describe('own row', () => {
  const board = [
    { position: 7, uuid: 'me', mainFaction: 'piglins' },
    { position: 8, uuid: 'other', mainFaction: 'monsters' },
  ];
  test.each([
    ['on the ladder', board, { uuid: 'me', points: 1234, wins: 3, losses: 1 }, null,
      { position: 7, main: 'PIGLINS', points: 1234, wins: 3, losses: 1, rate: 75 }],
    ['not among the entries: main from the profile', board, { uuid: 'x', wins: 0, losses: 0 },
      { factions: [{ faction: 'Villagers' }] }, { position: null, main: 'VILLAGERS', points: 0, wins: 0, losses: 0, rate: 0 }],
    ['nothing known', [], { uuid: 'x' }, null, { position: null, main: null, points: 0, wins: 0, losses: 0, rate: 0 }],
  ])('%s', (_, rows, player, profile, own) => {
    expect(ownRow(rows, player, profile)).toEqual(own);
  });
});
