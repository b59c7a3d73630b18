// The settings screen.
import { invoke } from '../api.js';
import { s } from './state.svelte.js';

// The counts of shader and resource packs; a failure keeps the old counts.
export async function loadPacks() {
  try {
    s.packs = await invoke('pack_counts');
  } catch {
    // keeps the old counts
  }
}

/** Reinstalls the game files from the boot screen, then returns to the application. Not built yet. */
export async function repair() {}
