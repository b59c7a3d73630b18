// The Discord status: built from the state after every status poll and sent when it changed.
import { invoke } from '../api.js';
import { DISCORD_INVITE, SITE_ORIGIN } from '../links.js';
import { buildStatus, statusJson } from '../presence-status.js';
import { t } from '../translate.js';
import { s, w } from './state.svelte.js';

export const PRESENCE_LINKS = { invite: DISCORD_INVITE, launcher: `${SITE_ORIGIN}/#launcher` };

/** Sends the status built from the state when its text differs from the last one sent;
 * `clear` (sign-out) and the setting off send null. Answers and failures are ignored. */
export function presence(clear = false) {
  const status = buildStatus(s, t, PRESENCE_LINKS, clear);
  const text = statusJson(status);
  if (text === w.presenceJson) return;
  w.presenceJson = text;
  invoke('set_presence', { status }).catch(() => {});
}
