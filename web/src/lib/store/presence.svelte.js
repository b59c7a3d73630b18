// The Discord status built from the state.
import { invoke } from '../api.js';
import { w } from './state.svelte.js';

/** Sends the status built from the state when it differs from the last one sent; `clear` sends
 * null. Building the status comes with the settings screen; until then only clearing is done. */
export function presence(clear = false) {
  if (!clear) return;
  if (w.presenceJson === 'null') return;
  w.presenceJson = 'null';
  invoke('set_presence', { status: null }).catch(() => {});
}
