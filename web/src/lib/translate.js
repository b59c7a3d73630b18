// The translator: texts by dotted key from the locale tables in web/locales, gathered at build time.
/** @type {Record<string, Record<string, any>>} */
const files = import.meta.glob('../../locales/*.json', { eager: true, import: 'default' });

export const TABLES = Object.fromEntries(
  Object.entries(files).map(([path, table]) => [/([A-Za-z0-9_]+)\.json$/.exec(path)[1], table]),
);

let chosen = 'en';

function lookup(table, key) {
  if (!table) return undefined;
  const dot = key.indexOf('.');
  if (dot < 0) return undefined;
  const text = table[key.slice(0, dot)]?.[key.slice(dot + 1)];
  return typeof text === 'string' ? text : undefined;
}

// Fills "{name}" placeholders whose parameter is given; the others stay as written.
export function fill(text, params) {
  if (!params) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name) => {
    const value = params[name];
    return value === null || value === undefined ? whole : String(value);
  });
}

// The chosen language's text, else the English one, else the key itself.
export function translate(key, params) {
  const text = lookup(TABLES[chosen], key) ?? lookup(TABLES.en, key) ?? key;
  return fill(text, params);
}

export const t = translate;

export function language() {
  return chosen;
}

// Chooses the language once per page load; a code without a table gives English.
export function chooseLanguage(code) {
  chosen = code && Object.hasOwn(TABLES, code) ? code : 'en';
  return chosen;
}

// The languages there are, by code, with their display names.
export function languages() {
  return Object.entries(TABLES).map(([code, table]) => ({ code, name: table._name ?? code }));
}

export function readLanguage(storage = globalThis.localStorage) {
  try {
    return storage?.getItem('kam.lang') || 'en';
  } catch {
    return 'en';
  }
}

// Stores the code and reloads, so that every table is filled again in the new language.
export function setLanguage(code, storage = globalThis.localStorage, reload = () => location.reload()) {
  try {
    storage?.setItem('kam.lang', code);
  } catch {
    // The choice then lasts for nothing; the reload still happens.
  }
  reload();
}
