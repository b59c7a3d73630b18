// The store on the application screen over a fresh stand-in, for the match road's tests: the
// page clock held at T0, the version document, maps and regions of the scripted site known.
import { vi } from 'vitest';
import { registerListeners, s } from '../../src/lib/store/index.svelte.js';
import { freshStore } from './store.js';

export const T0 = Date.parse('2026-05-01T12:00:00Z');

export function appStore() {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  const standIn = freshStore();
  const site = standIn.site;
  s.screen = 'app';
  s.info = { version: '0.1.27', website: 'https://karrowmere.example' };
  s.ver = structuredClone(site.ver);
  s.player = structuredClone(site.player);
  s.maps = structuredClone(site.maps);
  s.regions = structuredClone(site.regions);
  s.region = 'eu';
  s.gameDir = '/games/kam';
  registerListeners();
  return { standIn, site };
}

// Counts the match-found chime: the page plays it through a new audio element.
export function countChimes() {
  const count = { n: 0 };
  globalThis.Audio = class {
    play() {
      count.n += 1;
      return Promise.resolve();
    }
  };
  return count;
}
