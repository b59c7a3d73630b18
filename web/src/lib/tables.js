// Tables shared by several screens. Texts are read through the translator when used, so they
// follow the language chosen when the page loaded.
import { t } from './translate.js';

const mode = (id, key, sub, queue) => ({
  id,
  get name() {
    return t(key);
  },
  sub,
  queue,
});

export const MODES = [
  mode('ranked', 'mode.ranked', '1V1 · RATED', 'ranked_1v1'),
  mode('casual', 'mode.casual', '1V1 OR 2V2', 'unranked_2v2'),
];

// A lookup that finds nothing gives the casual row.
export const modeById = (id) => MODES.find((m) => m.id === id) ?? MODES[1];
export const modeOfQueue = (queueId) => MODES.find((m) => m.queue === queueId) ?? MODES[1];

export const RESOLUTIONS = {
  '1280 × 720': { width: 1280, height: 720 },
  '1600 × 900': { width: 1600, height: 900 },
  '1920 × 1080': { width: 1920, height: 1080 },
  '2560 × 1440': { width: 2560, height: 1440 },
};

const stripes = [-32, 0, 32, 64, 96].map((x) => `<path d="M${x} 96L${x + 96} 0"/>`).join('');
const placeholderSvg =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 96" width="160" height="96" shape-rendering="crispEdges">' +
  '<rect width="160" height="96" fill="#1c1b22"/>' +
  `<g stroke="#17161c" stroke-width="10">${stripes}</g>` +
  '<text x="80" y="66" text-anchor="middle" font-family="Silkscreen, monospace" font-size="48" fill="#8a8fb3">?</text>' +
  '</svg>';

export const MAP_PLACEHOLDER = `data:image/svg+xml,${encodeURIComponent(placeholderSvg)}`;

// The head shown when the avatar service cannot be reached: a grey 8 x 8 face, drawn here so it
// never depends on the network.
const HEAD_ROWS = ['hhhhhhhh', 'hhhhhhhh', 'hffffffh', 'ffffffff', 'fwpffpwf', 'ffffffff', 'fffmmfff', 'ffffffff'];
const HEAD_COLOURS = { h: '#3c3e5a', f: '#80849f', w: '#cfd3e8', p: '#1c1b22', m: '#3c3e5a' };
const headSvg =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8" width="8" height="8" shape-rendering="crispEdges">' +
  HEAD_ROWS.flatMap((row, y) =>
    [...row].map((c, x) => `<rect x="${x}" y="${y}" width="1" height="1" fill="${HEAD_COLOURS[c]}"/>`),
  ).join('') +
  '</svg>';

export const HEAD_PLACEHOLDER = `data:image/svg+xml,${encodeURIComponent(headSvg)}`;

// For a head picture's error event: the placeholder in place of the browser's broken picture.
export function headFailed(event) {
  const img = event?.currentTarget;
  if (img && img.getAttribute('src') !== HEAD_PLACEHOLDER) img.src = HEAD_PLACEHOLDER;
}

// Polls and timers of the application screen, in milliseconds.
export const SCHEDULE = {
  tick: 250,
  poll: 2000,
  slowPoll: 5000,
  ping: 15000,
  pollLobby: 1000,
  checkUpdates: 60000,
};

// A timed update check goes ahead at most this often unless the player is queued or in a lobby.
export const UPDATE_CHECK_GAP = 600000;
// A toast shows this long.
export const TOAST_MS = 3200;

// The tabs of the sidebar: id, label key and icon.
export const NAV_ITEMS = [
  { id: 'play', key: 'nav.play', icon: 'sword' },
  { id: 'live', key: 'nav.live', icon: 'eye' },
  { id: 'lobbies', key: 'nav.lobbies', icon: 'castle' },
  { id: 'profile', key: 'nav.profile', icon: 'user' },
  { id: 'leaderboard', key: 'nav.leaderboard', icon: 'trophy' },
  { id: 'settings', key: 'nav.settings', icon: 'settings-cog' },
];

// The five steps of the boot bar and the step of each stage of the progress event.
export const BOOT_STEPS = ['boot.updating', 'boot.java', 'boot.minecraft', 'boot.forge', 'boot.kam'];
export const STAGE_STEPS = {
  java: 1,
  libraries: 2,
  assets: 2,
  forge: 3,
  'forge libraries': 3,
  mods: 4,
};
