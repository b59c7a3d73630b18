// The match-found chime: one audio element, built and loaded at start-up. Building a media
// element blocks the page while the web view sets up its player, so an element made at the
// offer froze the overlay's first moments; each new offer rewinds and plays this one instead.
import { w } from './state.svelte.js';

export const CHIME = '/sounds/match-found.wav';

export function loadChime() {
  if (w.chime) return w.chime;
  try {
    const audio = new globalThis.Audio(CHIME);
    audio.preload = 'auto';
    audio.load?.();
    w.chime = audio;
  } catch {
    w.chime = null; // no audio here: the overlay and the window alert still follow
  }
  return w.chime;
}

export function playChime() {
  const audio = loadChime();
  if (!audio) return;
  try {
    audio.currentTime = 0;
    Promise.resolve(audio.play()).catch(() => {});
  } catch {
    // a refused playback is ignored
  }
}
