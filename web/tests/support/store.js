// Puts the one store in a fresh state over a new stand-in back end.
import { setTransport } from '../../src/lib/transport.js';
import { resetState, stopClock, stopTimers } from '../../src/lib/store/index.svelte.js';
import { createStandIn } from './standin.js';

// A local storage in memory; `throwing` makes every access fail, `readOnly` every write.
export function memoryStorage(entries = {}, { throwing = false, readOnly = false } = {}) {
  const map = new Map(Object.entries(entries));
  const fail = () => {
    throw new Error('storage refused');
  };
  return {
    map,
    getItem: (k) => (throwing ? fail() : map.has(k) ? map.get(k) : null),
    setItem: (k, v) => (throwing || readOnly ? fail() : map.set(k, String(v))),
    removeItem: (k) => map.delete(k),
    clear: () => map.clear(),
  };
}

export function freshStore(options = {}, storage = memoryStorage({ 'kam.termsAccepted': '1' })) {
  globalThis.localStorage = storage;
  const standIn = createStandIn(options);
  setTransport(standIn);
  stopClock();
  stopTimers();
  resetState();
  return standIn;
}

// Lets every answered call and the work after it run (fake timers do not hold promises).
export async function settle(rounds = 20) {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}
