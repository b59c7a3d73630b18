// Readers for the values of site replies, used where a value is read: each gives the value when
// it has the type the page needs, else the fallback, so no odd reply can break what reads it.

export const list = (v) => (Array.isArray(v) ? v : []);

// A JSON object (not an array), or null.
export const record = (v) => (v !== null && typeof v === 'object' && !Array.isArray(v) ? v : null);

// A text; a finite number is shown as its digits; anything else gives the fallback.
export function text(v, fallback = '') {
  if (typeof v === 'string') return v;
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  return fallback;
}

// A finite number, or null for the caller's fallback.
export const count = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

// The objects of a list whose `key` is a non-empty text, each such text once (its first entry):
// for lists whose entries are chosen by that text.
export function distinct(entries, key) {
  const seen = new Set();
  return list(entries).filter((e) => {
    const id = record(e)?.[key];
    if (typeof id !== 'string' || id === '' || seen.has(id)) return false;
    seen.add(id);
    return true;
  });
}
