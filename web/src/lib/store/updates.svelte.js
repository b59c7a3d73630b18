// The quick launcher check beside the mod list comparison, and the restart into an update.
import { invoke } from '../api.js';
import { packVersion } from '../format.js';
import { UPDATE_CHECK_GAP } from '../tables.js';
import { t } from '../translate.js';
import { s, w } from './state.svelte.js';
import { act, callApi, toast } from './core.svelte.js';
import { emit } from './events.js';

const ignore = () => {};

const modPairs = (doc) => JSON.stringify(doc.mods.map((m) => [m?.file ?? null, m?.sha256 ?? null]));

// The quick launcher check and the mod list comparison; a found mod update takes the player
// out of the queue or the lobby unless a match is on.
export async function checkUpdates(force = false) {
  const st = s.status ?? {};
  const recent = w.lastCheck !== null && Date.now() - w.lastCheck < UPDATE_CHECK_GAP;
  if (!force && !st.queue && !st.lobby && recent) return;
  w.lastCheck = Date.now();
  try {
    const quick = await invoke('boot', { quick: true });
    if (quick && typeof quick === 'object') s.info = { ...(s.info ?? {}), ...quick };
  } catch {
    // info stays as it was
  }
  let doc;
  try {
    doc = await callApi('GET', '/api/launcher/version');
  } catch {
    return;
  }
  if (!Array.isArray(doc?.mods) || !Array.isArray(s.ver?.mods) || s.modUpdate) return;
  if (modPairs(doc) === modPairs(s.ver)) return;
  const next = packVersion(doc);
  s.modUpdate = next === null || next === packVersion(s.ver) ? 'mods' : next;
  // Decided on the status as it was when the check began.
  if (st.match || st.offer) return;
  if (st.queue) await act('DELETE', '/api/launcher/queue');
  if (st.lobby) {
    await act('POST', `/api/launcher/lobbies/${encodeURIComponent(st.lobby.id)}/leave`);
    emit('lobby-left');
  }
  toast(t('update.outToast'));
}

export function restartForUpdate() {
  if (s.gameRunning || s.status?.queue) {
    toast(t('toast.finishFirst'));
    return;
  }
  invoke('restart').catch(ignore);
}
