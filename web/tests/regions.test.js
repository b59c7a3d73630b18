import { expect, test } from 'vitest';
import { chooseRegion, latencyValue } from '../src/lib/regions.js';

const regions = [{ code: 'eu' }, { code: 'na' }, { code: 'as' }];

test.each([
  ['first start picks the listed default', '', 'na', { eu: 20, na: 90, as: 200 }, 'na'],
  ['no default: the fastest', '', '', { eu: 80, na: 30, as: 200 }, 'na'],
  ['default not listed: the fastest', '', 'sa', { eu: 80, na: 30, as: 10 }, 'as'],
  ['every probe failed: the first listed', '', '', { eu: null, na: null, as: null }, 'eu'],
  ['unmeasured counts as failed', '', '', { as: 300 }, 'as'],
  ['ties in list order', '', '', { eu: 50, na: 50, as: 50 }, 'eu'],
  ['a saved region no longer listed is replaced', 'sa', '', { eu: 80, na: 30 }, 'na'],
  ['a listed region is never replaced by a faster one', 'as', 'eu', { eu: 5, as: 400 }, null],
])('%s', (_, region, def, pings, want) => {
  expect(chooseRegion(regions, pings, region, def)).toBe(want);
});

test('an empty list chooses nothing', () => {
  expect(chooseRegion([], {}, '', 'eu')).toBe(null);
  expect(chooseRegion(null, {}, '', 'eu')).toBe(null);
});

test.each([
  [{ eu: 42.4 }, 'eu', 42],
  [{ eu: null }, 'eu', null],
  [{}, 'eu', null],
])('latency of %o', (pings, code, want) => {
  expect(latencyValue(pings, code)).toBe(want);
});
