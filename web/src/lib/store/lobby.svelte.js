// Custom lobbies and free play (solo, tutorial and peer-to-peer games).
import { list, text } from '../reply.js';
import { t } from '../translate.js';
import {
  browserRow, cleanCode, codeKind, codeTarget, countdownText,
  pickerPress, room, sizeChange, successor,
} from '../lobby-rules.js';
import { s, w } from './state.svelte.js';
import {
  act, callApi, dropPollsSoFar, gameOpts, needsUpdate, poll, siteClock, statusWithoutLobby, toast,
} from './core.svelte.js';
import { on } from './events.js';
import { launchBlocked, playGame } from './game.svelte.js';
import { checkUpdates } from './updates.svelte.js';
import { showTab } from './tabs.svelte.js';

const ignore = () => {};
const COPIED_MS = 1500;
const lobbyPath = (id, action) =>
  `/api/launcher/lobbies/${encodeURIComponent(id)}${action ? `/${action}` : ''}`;
const isObject = (v) => v !== null && typeof v === 'object';

// Polls started before a change the player made may still show the state before it.
function dropOlderPolls() {
  dropPollsSoFar();
  poll().catch(ignore);
}

// A lobby reply counts only while no leave or entry happened since it was asked for.
function lobbyTurn() {
  const turn = w.lobbyTurn;
  return () => turn === w.lobbyTurn;
}

export function setLobby(lobby) {
  siteClock(lobby?.now);
  s.lobby = lobby ?? null;
}

/** No lobby in the status: the lobby on show is gone. */
export function followLobby(status) {
  if (!status?.lobby) s.lobby = null;
}
on('status', followLobby);
on('lobby-left', () => {
  s.lobby = null;
});
on('signed-out', () => {
  s.lobby = null;
});

// ---- free play ----------------------------------------------------------------------------

/** A game without a match server: solo, the tutorial, or a peer-to-peer game by its join code.
 * Nothing happens while a game runs; the service decides the rest. */
export async function playSolo(tutorial = false, join = undefined) {
  if (launchBlocked()) return;
  await checkUpdates(true);
  if (needsUpdate()) {
    toast(t('update.restartFirst'));
    return;
  }
  // The check took a while: a game started meanwhile holds the launch.
  if (launchBlocked()) return;
  s.solo = true;
  const args = { opts: gameOpts({ tutorial: Boolean(tutorial) }) };
  if (join !== undefined) args.join = join;
  try {
    await playGame(args);
  } catch (message) {
    s.solo = false;
    s.progress = null;
    toast(t('toast.startFailed', { error: message }));
  }
}

// The sidebar's tutorial: a solo game with the tutorial flag, under the free-play guards.
export function startTutorial() {
  return playSolo(true);
}

// ---- the browser --------------------------------------------------------------------------

export function typeCode(text) {
  s.joinLobbyCode = cleanCode(text);
  return s.joinLobbyCode;
}

export function joinTyped() {
  const code = s.joinLobbyCode;
  if (needsUpdate()) return;
  const kind = codeKind(code);
  if (kind === 'game') return joinByCode(code);
  if (kind === 'lobby') return enterLobby('/api/launcher/lobbies/join', { code });
}

/** Creates or joins a lobby; leaves the queue first, and enters whatever that leave answered. */
export async function enterLobby(path, body) {
  await checkUpdates(true);
  if (needsUpdate()) return;
  if (s.status?.queue) await act('DELETE', '/api/launcher/queue');
  w.lobbyTurn += 1;
  const reply = await act('POST', path, body);
  if (!isObject(reply)) return;
  w.lobbyTurn += 1;
  setLobby(reply);
  s.joinLobbyCode = '';
  showTab('lobbies');
}

/** An 8-character code: a lobby of the official server, or a peer-to-peer game to join. */
export async function joinByCode(code) {
  if (codeKind(code) !== 'game') return;
  let reply;
  try {
    reply = await callApi('GET', `/api/p2p/${encodeURIComponent(code)}`);
  } catch (message) {
    toast(message === 'not_found' ? t('toast.noGame') : message);
    return;
  }
  // The codes go on as the service sent them: the site refuses a lobby code it does not know,
  // and `play` a join code it would not pass to the game.
  const target = codeTarget(reply);
  if (target.lobby !== undefined) return enterLobby('/api/launcher/lobbies/join', { code: target.lobby });
  s.joinLobbyCode = '';
  return playSolo(false, target.join);
}

// A row of the browser pressed: public lobbies are joined, the others need their code.
export function pressRow(row) {
  if (row.disabled) return;
  if (row.kind === 'lobby' && !row.locked) {
    return enterLobby('/api/launcher/lobbies/join', { id: row.entry.id });
  }
  globalThis.document?.getElementById('lobby-code')?.focus();
  toast(t(row.kind === 'p2p' ? 'lobbies.p2pCodeToast' : 'lobbies.privateToast'));
}

export function openCreate(open = true) {
  s.createPick = open;
}

export function createOnServer() {
  s.createPick = false;
  return enterLobby('/api/launcher/lobbies', { region: s.region });
}

export function hostPeerToPeer() {
  s.createPick = false;
  return playSolo();
}

// ---- the room -----------------------------------------------------------------------------

/** One lobby route with the lobby's id; an object reply replaces the lobby. */
export async function lobbyAct(action, body) {
  const lobby = s.lobby;
  if (!lobby) return;
  if (action === 'start') {
    await checkUpdates(true);
    if (needsUpdate()) return;
  }
  const current = lobbyTurn();
  const reply = await act('POST', lobbyPath(lobby.id, action), body);
  if (isObject(reply) && current() && s.lobby?.id === lobby.id) setLobby(reply);
}

export const lobbySettings = (body) => lobbyAct('settings', body);

/** The 1000 ms refresh of the room, for the lobby the last status names. */
export async function pollLobby() {
  const id = s.status?.lobby?.id;
  if (!id || s.screen !== 'app') return;
  const current = lobbyTurn();
  let reply;
  try {
    reply = await callApi('GET', lobbyPath(id));
  } catch (message) {
    if (!current()) return;
    // During a countdown the error shows at each refresh until one works or the status no
    // longer names the lobby.
    if (s.lobby?.startAt) toast(message);
    else s.lobby = null;
    return;
  }
  if (!current() || s.status?.lobby?.id !== id) return;
  if (isObject(reply)) setLobby(reply);
}

export async function leaveLobby() {
  const lobby = s.lobby;
  if (!lobby) return;
  const uuid = s.player?.uuid;
  const next = successor(lobby, uuid);
  const said = uuid && uuid === lobby.hostUuid && next ? t('lobby.newHost', { name: text(next.name) }) : undefined;
  w.lobbyTurn += 1;
  await act('POST', lobbyPath(lobby.id, 'leave'), undefined, said);
  w.lobbyTurn += 1;
  s.lobby = null;
  statusWithoutLobby();
  dropOlderPolls();
}

/** Copies the lobby code; COPIED shows only once the clipboard took it. */
export async function copyCode() {
  const code = s.lobby?.code;
  if (!code) return;
  try {
    await globalThis.navigator.clipboard.writeText(code);
  } catch {
    return;
  }
  s.lobbyCopied = true;
  clearTimeout(w.copiedTimer);
  w.copiedTimer = setTimeout(() => (s.lobbyCopied = false), COPIED_MS);
}

export function setPrivacy(isPublic) {
  if (!s.lobby || Boolean(s.lobby.public) === isPublic) return;
  return lobbySettings({ public: isPublic });
}

export function setSize(seats) {
  const r = lobbyView.room;
  if (!r) return;
  const change = sizeChange(s.lobby, seats, r.map);
  if (change.toast) toast(t(...change.toast));
  if (change.body) return lobbySettings(change.body);
}

export function toggleRule(key) {
  if (!s.lobby) return;
  return lobbySettings({ [key]: !s.lobby[key] });
}

export function toggleReady() {
  const me = lobbyView.room?.me;
  if (!me) return;
  return lobbyAct('ready', { ready: !me.ready });
}

export const makeHost = (member) => lobbyAct('host', { uuid: member.uuid });
export const kick = (member) => lobbyAct('kick', { uuid: member.uuid });

export function startLobby() {
  if (!lobbyView.room?.canStart) return;
  return lobbyAct('start');
}

export const cancelStart = () => lobbyAct('cancel');

// ---- the map picker -----------------------------------------------------------------------

export function openPicker() {
  if (!s.lobby) return;
  s.picker = true;
  s.pick = s.lobby.map ?? null;
  s.pickMode = s.lobby.mode ?? null;
}

export function closePicker() {
  s.picker = false;
}

export function pressMap(map) {
  const size = Number(s.lobby?.size) || 0;
  const press = pickerPress(map, size, s.pickMode);
  if (press.send) {
    s.picker = false;
    return lobbySettings(press.send);
  }
  s.pick = press.pick;
  s.pickMode = press.pickMode;
}

export function pickMode(mode) {
  s.pickMode = mode;
}

export function useMap() {
  if (!s.pick || !s.pickMode) return;
  s.picker = false;
  return lobbySettings({ map: s.pick, mode: s.pickMode });
}

// ---- what the lobby screens show ----------------------------------------------------------

function browser(state) {
  const pending = needsUpdate();
  return {
    pending,
    failed: state.lobbyListFailed,
    blocked: pending,
    rows: [
      ...list(state.lobbyList)
        .map((entry) => ({ ...browserRow(entry, 'lobby', pending), entry })),
      ...list(state.p2pList)
        .map((entry) => ({ ...browserRow(entry, 'p2p', pending), entry })),
    ],
    codeOk: codeKind(state.joinLobbyCode) !== null && !pending,
  };
}

function roomOf(state) {
  if (!state.lobby) return null;
  return room(state.lobby, {
    uuid: state.player?.uuid, maps: state.maps, now: state.now, skew: w.skew,
    randomName: t('common.randomMap'),
  });
}

const shown = $derived.by(() => {
  const r = roomOf(s);
  return {
    browser: browser(s),
    room: r,
    countdownText: r && r.countdown != null ? t(...countdownText(r.countdown)) : '',
  };
});

export const lobbyView = {
  get browser() { return shown.browser; },
  get room() { return shown.room; },
  get countdownText() { return shown.countdownText; },
};
