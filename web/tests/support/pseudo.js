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
