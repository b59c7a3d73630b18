// The game files: their full preparation, and the repair that goes through the boot screen.
import { invoke } from '../api.js';
import { t } from '../translate.js';
import { s } from './state.svelte.js';
import { toast } from './core.svelte.js';
import { gameBusy } from './game.svelte.js';

const text = (m) => String(m ?? '');

export function bootFail(detail) {
  s.boot.failed = true;
  s.boot.detail = detail;
}

// The full preparation; true when it succeeded.
export async function installFiles() {
  try {
    s.ver = await invoke('install');
    return true;
  } catch (message) {
    s.progress = null;
    bootFail(text(message));
    return false;
  }
}

// Why the game files cannot be touched now, as the toast that says so, or null.
// A running game holds the files; a queue, an offer or a match may start one at any moment,
// and the boot screen would hide the match from the player.
export function filesBusy() {
  if (gameBusy() || s.solo) return t('settings.closeGame');
  // A move holds the files too; its own repair follows when it ends.
  if (s.moving) return t('settings.moving');
  const st = s.status ?? {};
  if (st.queue || st.offer || st.match) return t('toast.finishFirst');
  return null;
}

export async function repair() {
  const busy = filesBusy();
  if (busy) {
    toast(busy);
    return;
  }
  s.screen = 'boot';
  s.boot = { step: 1, frac: 0, detail: t('boot.verifying'), failed: false, repair: true };
  if (await installFiles()) {
    s.screen = 'app';
    s.tab = 'play';
  }
}
