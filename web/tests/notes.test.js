import { expect, test } from 'vitest';
import { flattenChangelog, noteRows } from '../src/lib/notes.js';

test.each([
  ['rule and heading give one heading', '---\n## 🎉 Big update', [{ text: 'Big update', heading: true }]],
  ['mixed rule characters are dropped', ' *-=_* \nText', [{ text: 'Text', heading: false }]],
  ['bullets, bold, code and links', '- **Fixed** `lag` in [the lobby](https://x.y)\n* __two__',
    [{ text: '• Fixed lag in the lobby', heading: false }, { text: '• two', heading: false }]],
  ['a bullet with an emoji is no heading', '- 🔥 hot', [{ text: '• 🔥 hot', heading: false }]],
  ['variation selectors go with the emoji', '⚔️ Combat', [{ text: 'Combat', heading: true }]],
  ['a heading of emoji only stays, as an empty heading line', '## 🎉\nText',
    [{ text: '', heading: true }, { text: 'Text', heading: false }]],
  ['only a "#" run or a bullet at the very start is markup', '  ## Deep\n  - sub\n#\tTab',
    [{ text: '## Deep', heading: false }, { text: '- sub', heading: false }, { text: 'Tab', heading: false }]],
  ['markup stays text', '<img src=x onerror=alert(1)>', [{ text: '<img src=x onerror=alert(1)>', heading: false }]],
  ['empty lines are dropped, CRLF splits', 'a\r\n\r\n  \r\nb', [{ text: 'a', heading: false }, { text: 'b', heading: false }]],
  ['no changelog', undefined, []],
])('%s', (_, md, want) => {
  expect(flattenChangelog(md)).toEqual(want);
});

test('four lines for the first note, two for the others, READ MORE beyond', () => {
  const five = 'a\nb\nc\nd\ne';
  const rows = noteRows([
    { version: 'v1.2', changelog: five },
    { version: 'v1.1', changelog: 'a\nb' },
    { version: 'v1.0', changelog: 'a\nb\nc' },
  ]);
  expect(rows.map((r) => [r.version, r.lines.length, r.more])).toEqual([
    ['V1.2', 4, true],
    ['V1.1', 2, false],
    ['V1.0', 2, true],
  ]);
  expect(noteRows(null)).toEqual([]);
});

test('an emoji-only heading counts among the lines shown', () => {
  const [first, second] = noteRows([
    { version: 'v2', changelog: '🎉\na\nb\nc' },
    { version: 'v1', changelog: '🔥\na' },
  ]);
  expect([first.lines.length, first.more]).toEqual([4, false]);
  expect([second.lines.map((l) => l.heading), second.more]).toEqual([[true, false], false]);
});
