// Effects that concern several areas: one area says what happened, the areas it concerns hear
// it. Handlers run in the order they were added, which is the order the areas are loaded.
const handlers = new Map();

export function on(name, handler) {
  if (!handlers.has(name)) handlers.set(name, []);
  handlers.get(name).push(handler);
}

// The handlers' answers, in their order.
export function emit(name, ...args) {
  return (handlers.get(name) ?? []).map((handler) => handler(...args));
}
