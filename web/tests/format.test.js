import { describe, expect, it } from 'vitest';
import {
  avatarUrl, capacity, chipStyle, formatClock, modeLabel, modeSize, packVersion, pingColor, signed, timeAgo,
  toggleStyle,
} from '../src/lib/format.js';
import { MAP_PLACEHOLDER, MODES, RESOLUTIONS, modeOfQueue } from '../src/lib/tables.js';

describe('formatters', () => {
  it.each([
    [0, '0:00'], [999, '0:00'], [725000, '12:05'], [4503000, '75:03'], [-5000, '0:00'],
    [undefined, '0:00'], [NaN, '0:00'], ['abc', '0:00'],
  ])('formatClock(%s) is %s', (ms, text) => expect(formatClock(ms)).toBe(text));

  it.each([
    [0, '#55ff55'], [59, '#55ff55'], [60, '#fbeb3c'], [149, '#fbeb3c'], [150, '#ff6a4d'], [null, '#ff6a4d'],
    [undefined, '#ff6a4d'], [NaN, '#ff6a4d'],
  ])('pingColor(%s) is %s', (ms, colour) => expect(pingColor(ms)).toBe(colour));

  it.each([
    ['a chosen chip', chipStyle(true),
      { background: '#2f2418', color: '#fef481', shadow: 'inset 0 -3px 0 0 #f19a0f' }],
    ['a chip not chosen', chipStyle(false),
      { background: '#1c1b21', color: '#9a9fc1', shadow: 'inset 0 -3px 0 0 rgba(0,0,0,.5)' }],
    ['a switch on', toggleStyle(true), { track: '#f19a0f', knob: '22px', label: 'ON', labelColor: '#fef481' }],
    ['a switch off', toggleStyle(false), { track: '#14131a', knob: '0px', label: 'OFF', labelColor: '#8a8fb3' }],
  ])('%s', (_, got, want) => expect(got).toEqual(want));

  it.each([
    [12, '+12'], [0, '0'], [-8, '-8'], [undefined, '0'], [NaN, '0'],
  ])('signed(%s) is %s', (n, text) => expect(signed(n)).toBe(text));

  it.each([
    ['1v1', '1V1'], ['ffa_4', 'FFA 4'], ['2v2', '2V2'], [undefined, ''], ['ffa_12', 'FFA 12'],
  ])('modeLabel(%s) is %s', (mode, text) => expect(modeLabel(mode)).toBe(text));

  it.each([
    ['2v2', 4], ['1v1', 2], ['1v1v1', 3], ['2vv2', 4], ['ffa_6', 6], ['2v3', 0], ['ranked', 0], [undefined, 0],
  ])('modeSize(%s) is %s', (mode, n) => expect(modeSize(mode)).toBe(n));

  const now = Date.parse('2025-06-01T12:00:00Z');
  const ago = (ms) => new Date(now - ms).toISOString();
  it.each([
    ['just now', ago(5000), '1M AGO'],
    ['29.5 minutes rounds up', ago(29.5 * 60000), '30M AGO'],
    ['59.6 minutes is still minutes', ago(59.6 * 60000), '60M AGO'],
    ['exactly an hour', ago(3600000), '1H AGO'],
    ['23.6 hours is still hours', ago(23.6 * 3600000), '24H AGO'],
    ['3 hours', ago(3 * 3600000), '3H AGO'],
    ['47 hours', ago(47 * 3600000), 'YESTERDAY'],
    ['47.5 hours is still yesterday', ago(47.5 * 3600000), 'YESTERDAY'],
    ['59.5 hours: days from the unrounded hours', ago(59.5 * 3600000), '2D AGO'],
    ['60 hours', ago(60 * 3600000), '3D AGO'],
    ['4 days', ago(96 * 3600000), '4D AGO'],
    ['a time ahead of the page clock', ago(-5 * 60000), '1M AGO'],
    ['no time', undefined, ''],
    ['an unreadable time', 'yesterday-ish', ''],
  ])('timeAgo: %s', (_, time, text) => expect(timeAgo(time, now)).toBe(text));

  it('avatarUrl encodes the name and defaults to steve and 32', () => {
    expect(avatarUrl('a b/c', 64)).toBe('https://minotar.net/avatar/a%20b%2Fc/64');
    expect(avatarUrl('')).toBe('https://minotar.net/avatar/steve/32');
  });

  it('capacity falls back to size', () => {
    expect(capacity({ size: 4, capacity: 6 })).toBe(6);
    expect(capacity({ size: 4 })).toBe(4);
    expect(capacity(null)).toBeUndefined();
  });

  it.each([
    ['first matching entry', [{ file: 'oculus.jar' }, { file: 'Karrowmere-0.9.3.jar' }, { file: 'karrowmere-1.0.jar' }], '0.9.3'],
    ['no separator', [{ file: 'karrowmere2.1b.jar' }], '2.1b'],
    ['blank separator', [{ file: 'KARROWMERE v4_2.jar' }], 'v4_2'],
    ['two separators do not match', [{ file: 'karrowmere--1.jar' }], null],
    ['not a jar', [{ file: 'karrowmere-1.zip' }], null],
    ['entries without a file', [{}, null], null],
  ])('packVersion: %s', (_, mods, version) => expect(packVersion({ mods })).toBe(version));

  it('packVersion without a document is none', () => {
    expect(packVersion(null)).toBeNull();
    expect(packVersion({})).toBeNull();
  });
});

describe('tables', () => {
  it('MODES and their lookup', () => {
    expect(MODES.map((m) => [m.id, m.name, m.queue])).toEqual([
      ['ranked', 'RANKED', 'ranked_1v1'],
      ['casual', 'CASUAL', 'unranked_2v2'],
    ]);
    expect(modeOfQueue('nope').id).toBe('casual');
  });

  it('RESOLUTIONS keys hold a multiplication sign between blanks', () => {
    expect(RESOLUTIONS['2560 × 1440']).toEqual({ width: 2560, height: 1440 });
  });

  it('the map placeholder: five stripes and a "?" in Silkscreen, monospace as fallback', () => {
    const svg = decodeURIComponent(MAP_PLACEHOLDER.replace('data:image/svg+xml,', ''));
    expect(svg).toContain('viewBox="0 0 160 96"');
    expect(svg.match(/<path d="M(-?\d+) 96L(-?\d+) 0"\/>/g)).toEqual(
      [-32, 0, 32, 64, 96].map((x) => `<path d="M${x} 96L${x + 96} 0"/>`));
    const text = /<text ([^>]*)>([^<]*)<\/text>/.exec(svg);
    expect(text?.[2]).toBe('?');
    const attrs = Object.fromEntries([...text[1].matchAll(/([\w-]+)="([^"]*)"/g)].map((m) => [m[1], m[2]]));
    expect(attrs).toEqual({
      x: '80', y: '66', 'text-anchor': 'middle', 'font-family': 'Silkscreen, monospace', 'font-size': '48', fill: '#8a8fb3',
    });
  });
});
