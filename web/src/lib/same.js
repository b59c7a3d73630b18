// `next`, unless it holds the same data as `prev`: then `prev`, so that a reply equal to the
// last one leaves the state as it is and nothing that reads it runs again.
export function same(prev, next) {
  if (prev === next) return prev;
  if (prev === null || next === null || typeof prev !== 'object' || typeof next !== 'object') return next;
  return JSON.stringify(prev) === JSON.stringify(next) ? prev : next;
}
