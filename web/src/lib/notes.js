// Patch notes: Markdown flattened to plain lines (never HTML), and the rows the panel shows.
import { list, record, text } from './reply.js';

const RULE = /^\s*[-=_*]{3,}\s*$/;
const PICTOGRAPH = /\p{Extended_Pictographic}/u;
const PICTOGRAPHS = /[\p{Extended_Pictographic}\uFE0F]/gu;

// The lines of a changelog, each { text, heading }.
export function flattenChangelog(markdown) {
  if (typeof markdown !== 'string') return [];
  const lines = [];
  for (const raw of markdown.split(/\r?\n/)) {
    if (RULE.test(raw)) continue;
    let line = raw.replace(/^#+[ \t]*/, '');
    line = line.replace(/^[-*] /, '• ');
    line = line.replace(/\*\*|__|`/g, '');
    line = line.replace(/\[([^\]]*)\]\([^)]*\)/g, '$1');
    line = line.trim();
    if (line === '') continue;
    // A heading of emoji only stays, as an empty line.
    const heading = PICTOGRAPH.test(line) && !line.startsWith('•');
    lines.push(heading ? { text: line.replace(PICTOGRAPHS, '').trim(), heading } : { text: line, heading });
  }
  return lines;
}

// Lines shown: four for the newest note, two for the others.
export const shownLines = (index) => (index === 0 ? 4 : 2);

// One row per note; the store builds them, with their ages, once per list.
export function noteRows(news) {
  // Entries that are no objects are no notes.
  return list(news).filter((note) => record(note) !== null).map((note, index) => {
    const lines = flattenChangelog(note?.changelog);
    const max = shownLines(index);
    return {
      version: text(note?.version).toUpperCase(),
      date: note?.date ?? null,
      url: typeof note?.url === 'string' ? note.url : '',
      first: index === 0,
      lines: lines.slice(0, max),
      more: lines.length > max,
    };
  });
}
