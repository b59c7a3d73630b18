// A pseudo-locale: every letter of the English table swapped for a look-alike, placeholders
// and "$1" kept, so a screen that shows any English text of the table has it hard-coded.
import en from '../../locales/en.json';

const LOWER = 'ȧƀƈḓḗƒɠħīĵķŀḿƞǿƥɋřşŧŭṽẇẋẏẑ';
const UPPER = 'ȦƁƇḒḖƑƓĦĪĴĶĿḾȠǾƤɊŘŞŦŬṼẆẊẎẐ';

export const pseudo = (text) =>
  text.replace(/\{[A-Za-z0-9_]+\}|\$1|[a-zA-Z]/g, (c) =>
    c.length > 1 ? c : c >= 'a' ? LOWER[c.charCodeAt(0) - 97] : UPPER[c.charCodeAt(0) - 65]);

export const groups = Object.keys(en).filter((k) => k !== '_name');

export const pseudoTable = () =>
  Object.fromEntries(
    Object.entries(en).map(([g, v]) => [g, typeof v === 'string' ? v : Object.fromEntries(Object.entries(v).map(([k, x]) => [k, pseudo(x)]))]),
  );

// The English pieces worth looking for: the texts split at their placeholders.
export const englishParts = () =>
  groups.flatMap((g) => Object.values(en[g]))
    .flatMap((text) => text.split(/\{[A-Za-z0-9_]+\}|\$1/))
    .map((part) => part.trim())
    .filter((part) => /[A-Za-z]{3}/.test(part));

// The English parts that the document shows, in its text or in an alt, title or label.
export function englishShown(parts, doc = globalThis.document) {
  const text = doc.body.textContent + [...doc.querySelectorAll('[alt],[title],[aria-label]')]
    .map((e) => `${e.getAttribute('alt')} ${e.getAttribute('title')} ${e.getAttribute('aria-label')}`).join(' ');
  return parts.filter((part) => text.includes(part));
}
