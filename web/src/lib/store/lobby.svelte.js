// Custom lobbies and free play (peer-to-peer games).
import { s } from './state.svelte.js';

/** No lobby in the status: the lobby on show is gone. */
export function followLobby(status) {
  if (!status?.lobby) s.lobby = null;
}

/** Refreshes the lobby the status names, while the application screen shows. Not built yet. */
export async function pollLobby() {}
