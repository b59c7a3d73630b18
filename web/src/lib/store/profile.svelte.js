// The player's profile and the ladder.
import { callApi } from './core.svelte.js';
import { s } from './state.svelte.js';

// The profile of the signed-in player; a failure keeps what was there.
export async function loadProfile() {
  const uuid = s.player?.uuid;
  if (!uuid) return;
  try {
    s.profile = (await callApi('GET', `/api/launcher/profile/${encodeURIComponent(uuid)}`)) ?? s.profile;
  } catch {
    // keeps the old profile
  }
}

export async function loadBoard() {
  try {
    const rows = await callApi('GET', '/api/launcher/leaderboard?limit=100');
    s.board = Array.isArray(rows) ? rows : [];
  } catch {
    // keeps the old rows
  }
}

// The ladder's faction filter; it keeps its value while the page stays loaded.
export function setFilter(faction) {
  s.lbFaction = faction;
}
