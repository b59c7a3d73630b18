import { describe, expect, test } from 'vitest';
import { translate as t } from '../src/lib/translate.js';
import {
  memoryCells, memoryHint, packCounts, packLabel, regionSelected, resolutionChip,
} from '../src/lib/settings-rules.js';

describe('memory hint', () => {
  test.each([
    [2, 'TOO LOW · MAY CRASH', 'low'],
    [3, 'TOO LOW · MAY CRASH', 'low'],
    [4, 'RECOMMENDED: 6 GB', 'good'],
    [6, '6 GB · RECOMMENDED', 'good'],
    [12, 'RECOMMENDED: 6 GB', 'good'],
    [13, 'MORE THAN NEEDED', 'high'],
    [16, 'MORE THAN NEEDED', 'high'],
  ])('%s GB: %s', (ram, text, level) => {
    expect(memoryHint(ram, t)).toEqual({ text, level });
  });
});

describe('memory cells', () => {
  test('16 GB fills all fifteen, the ones above 12 high', () => {
    const cells = memoryCells(16);
    expect(cells.map((c) => c.value)).toEqual([2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]);
    expect(cells.every((c) => c.filled)).toBe(true);
    expect(cells.filter((c) => c.high).map((c) => c.value)).toEqual([13, 14, 15, 16]);
    expect(cells.some((c) => c.recommended)).toBe(false);
  });

  test.each([
    [4, 3, true],
    [6, 5, false],
    [5, 4, true],
  ])('at %s GB: %s cells filled, the empty 6 GB cell outlined: %s', (ram, filled, outlined) => {
    const cells = memoryCells(ram);
    expect(cells.filter((c) => c.filled)).toHaveLength(filled);
    expect(cells.filter((c) => c.filled).map((c) => c.value)).toEqual(cells.map((c) => c.value).filter((v) => v <= ram));
    expect(cells.find((c) => c.value === 6).recommended).toBe(outlined);
  });
});

describe('pack labels', () => {
  test.each([
    [[1, 0, 12], ['1 FILE', '0 PACKS', '12 PACKS']],
    [[0, 1, 3], ['0 FILES', '1 PACK', '3 PACKS']],
    [null, ['', '', '']],
  ])('%j', (packs, labels) => {
    const units = ['settings.file', 'settings.pack', 'settings.pack'];
    expect(packCounts(packs).map((n, i) => packLabel(n, units[i], t))).toEqual(labels);
  });
});

test('resolution chips', () => {
  expect(['1280 × 720', '1600 × 900', '1920 × 1080', '2560 × 1440'].map(resolutionChip)).toEqual([
    { key: '1280 × 720', label: '720p', sub: '1280×720' },
    { key: '1600 × 900', label: '900p', sub: '1600×900' },
    { key: '1920 × 1080', label: '1080p', sub: '1920×1080' },
    { key: '2560 × 1440', label: '1440p', sub: '2560×1440' },
  ]);
});

test.each([
  ['eu', '', 'eu', true],
  ['na', '', 'eu', false],
  ['na', 'na', 'eu', true],
  ['eu', 'na', 'eu', false],
])('region chip %s with default %j and current %s selected: %s', (code, def, region, selected) => {
  expect(regionSelected(code, def, region)).toBe(selected);
});
