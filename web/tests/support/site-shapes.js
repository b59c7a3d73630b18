// Checks a reply of the project site against a shape of tests/fixtures/site/shapes.json (its
// README gives the notation). The world's test has the same rules in C++.

const TIME = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$/;

const record = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

function named(value, name) {
  switch (name) {
    case 'string': return typeof value === 'string';
    case 'number': return typeof value === 'number' && Number.isFinite(value);
    case 'integer': return Number.isInteger(value);
    case 'boolean': return typeof value === 'boolean';
    case 'null': return value === null;
    case 'time': return typeof value === 'string' && TIME.test(value);
    case 'any': return true;
    default: throw new Error(`unknown type "${name}"`);
  }
}

// Every way `value` falls short of `shape`, one "where: what" text each; [] when it fits.
export function misfits(value, shape, types, where = '') {
  const at = where || '(reply)';
  if (typeof shape === 'string') {
    const alternatives = shape.split('|');
    const fits = alternatives.some((alt) => {
      if (alt.startsWith('@')) {
        if (!Object.hasOwn(types, alt.slice(1))) throw new Error(`unknown shape "${alt}"`);
        return misfits(value, types[alt.slice(1)], types, where).length === 0;
      }
      if (alt.startsWith("'")) return value === alt.slice(1, -1);
      return named(value, alt);
    });
    if (fits) return [];
    // One reference alone: say what inside it is wrong.
    if (alternatives.length === 1 && shape.startsWith('@')) return misfits(value, types[shape.slice(1)], types, where);
    return [`${at}: ${JSON.stringify(value)} is not ${shape}`];
  }
  if (Array.isArray(shape)) {
    if (!Array.isArray(value)) return [`${at}: ${JSON.stringify(value)} is not a list`];
    return value.flatMap((v, i) => misfits(v, shape[0], types, `${where}[${i}]`));
  }
  if (!record(value)) return [`${at}: ${JSON.stringify(value)} is not an object`];
  const out = [];
  const known = new Set();
  for (const [key, member] of Object.entries(shape)) {
    if (key === '*') continue;
    const optional = key.endsWith('?');
    const name = optional ? key.slice(0, -1) : key;
    known.add(name);
    if (!Object.hasOwn(value, name)) {
      if (!optional) out.push(`${where}.${name}: missing`);
      continue;
    }
    out.push(...misfits(value[name], member, types, `${where}.${name}`));
  }
  for (const [name, v] of Object.entries(value)) {
    if (known.has(name)) continue;
    if (Object.hasOwn(shape, '*')) out.push(...misfits(v, shape['*'], types, `${where}.${name}`));
    else out.push(`${where}.${name}: no reader expects it`);
  }
  return out;
}
