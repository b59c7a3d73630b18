// Rules of the lobby screens: the code field, the room's derived values, the size and map
// choices, the start countdown and the browser rows. Pure, so tests import them directly.
import { capacity, modeSize, parseTime } from './format.js';
import { distinct, list, record, text } from './reply.js';

// Seats the page offers a lobby.
export const SIZES = [2, 4, 6, 8];

// Bots the server lets fill a lobby at most (the creation dialog's figure).
export const MAX_BOTS = 2;

// What the code field keeps of a typed text: capitals and digits, at most 8 of them.
export function cleanCode(text) {
  return String(text ?? '').toUpperCase().replace(/[^A-Z0-9]/g, '').slice(0, 8);
}

// A lobby code is 6 characters, a game code 8; anything else is no code.
export function codeKind(code) {
  if (/^[A-Z0-9]{6}$/.test(code ?? '')) return 'lobby';
  if (/^[A-Z0-9]{8}$/.test(code ?? '')) return 'game';
  return null;
}

// Where a game code lookup leads: a lobby of the official server, or a peer-to-peer game.
export function codeTarget(reply) {
  if (reply?.type === 'network') return { lobby: String(reply.code ?? '') };
  return { join: String(reply?.code ?? '') };
}

export const sizeLabel = (size) => `${size / 2}V${size / 2}`;
export const sizeMode = (size) => `${size / 2}v${size / 2}`;

// The modes of a map that play with `size` seats, in the map's order, each once.
export function fittingModes(map, size) {
  const modes = list(map?.modes).filter((mode) => typeof mode === 'string' && modeSize(mode) > 0 && modeSize(mode) === size);
  return modes.filter((mode, i) => modes.indexOf(mode) === i);
}

// A map is picked by its folder: a repeated folder is offered once, and "random" stays the
// page's own pick of any fitting map.
export function fittingMaps(maps, size) {
  return distinct(maps, 'folder').filter((map) => map.folder !== 'random' && fittingModes(map, size).length > 0);
}

// The pseudo-map "random": every mode of the maps that fit, each once.
export function randomMap(maps, size, name) {
  const modes = [];
  for (const map of fittingMaps(maps, size)) {
    for (const mode of map.modes) if (typeof mode === 'string' && !modes.includes(mode)) modes.push(mode);
  }
  return { folder: 'random', name, modes };
}

export function currentMap(lobby, maps, randomName) {
  if (!lobby?.map) return null;
  if (lobby.map === 'random') return randomMap(maps, Number(lobby.size) || 0, randomName);
  return list(maps).find((map) => record(map) !== null && map.folder === lobby.map) ?? null;
}

// Milliseconds left before the server starts the lobby, by the page clock moved onto the
// server's clock once; never below 0. None while no countdown runs.
export function countdown(lobby, now, skew) {
  if (lobby?.startAt == null) return null;
  const at = parseTime(lobby.startAt);
  if (at == null) return 0;
  return Math.max(0, at - (now + (Number(skew) || 0)));
}

// The countdown bar's text: whole seconds rounded up, then "Starting…" at 0.
export function countdownText(ms) {
  return ms > 0 ? ['lobby.startingIn', { n: Math.ceil(ms / 1000) }] : ['lobby.starting'];
}

// No room draws more seats than this, whatever capacity a reply names: the largest lobby the
// page offers (8 seats) with co-commanders sharing each seat.
export const MAX_ROOM_ROWS = 16;

// Everything the room shows that follows from the lobby, the player and the map list.
/**
 * @param {any} lobby
 * @param {{ uuid?: string, maps?: any[], now?: number, skew?: number, randomName?: string }} [options]
 */
export function room(lobby, { uuid, maps = [], now = 0, skew = 0, randomName = '' } = {}) {
  const members = list(lobby?.members).filter((m) => record(m) !== null);
  const size = Number(lobby?.size) || 0;
  const cap = Math.min(MAX_ROOM_ROWS, Math.max(0, Math.floor(Number(capacity(lobby ?? {})) || 0)));
  const me = (uuid && members.find((m) => m.uuid === uuid)) || null;
  const isHost = !!uuid && uuid === lobby?.hostUuid;
  const seated = members.filter((m) => !(m.team < 0));
  const spectators = members.filter((m) => m.team < 0);
  const map = currentMap(lobby, maps, randomName);
  const coCommanders = !!lobby?.coCommanders;
  const botSeats = coCommanders ? 0 : Math.min(MAX_BOTS, Math.max(0, size - seated.length));
  const needed = (coCommanders ? Math.max(size, 3) : Math.max(2, size - 2)) - seated.length;
  const notReady = members.filter((m) => m.uuid !== lobby?.hostUuid && !m.ready).length;
  const allSet = needed <= 0 && !!map && notReady === 0;
  const left = countdown(lobby, now, skew);
  const host = members.find((m) => m.uuid === lobby?.hostUuid) ?? null;

  /** @type {Record<string, any>[]} */
  const rows = [...seated, ...spectators].map((m) => {
    const place = seated.indexOf(m);
    let tag = null;
    if (m.uuid === uuid) tag = 'common.you';
    else if (m.team < 0) tag = 'lobby.spectator';
    else if (place >= size) tag = 'lobby.joinsSeat';
    const isHostRow = m.uuid === lobby?.hostUuid;
    return {
      kind: 'member', member: m, name: text(m.name), tag, own: m.uuid === uuid, host: isHostRow,
      ready: isHostRow ? null : !!m.ready,
      tools: isHost && m.uuid !== uuid,
    };
  });
  const empty = Math.max(0, cap - rows.length);
  for (let i = 0; i < empty; i++) {
    rows.push({ kind: i < botSeats ? 'bot' : 'waiting' });
  }

  let sub;
  if (allSet) sub = [isHost ? 'lobby.everyoneReady' : 'lobby.hostCanStart'];
  else if (needed > 0) sub = ['lobby.needMore', { n: needed }];
  else if (map) sub = ['lobby.notReadyCount', { n: notReady }];
  else sub = ['picker.title'];

  return {
    me, isHost, host, hostName: text(host?.name), seated, spectators, size, capacity: cap, map, botSeats, needed, notReady,
    allSet, countdown: left, canStart: isHost && allSet && left == null, rows,
    full: seated.length >= cap,
    sizeLabel: sizeLabel(size),
    fittingMaps: fittingMaps(maps, size),
    start: { main: isHost ? 'lobby.start' : 'lobby.waitingHost', sub },
    checklist: [
      { label: 'lobby.checkPlayers', met: needed <= 0, value: `${seated.length} / ${cap}` },
      { label: 'lobby.checkMap', met: !!map, value: map ? null : 'lobby.notPicked' },
      { label: 'lobby.checkReady', met: notReady === 0,
        value: notReady ? ['lobby.waitingCount', { n: notReady }] : ['lobby.allSet'] },
    ],
    // The ready button needs the player's own seat: right after a kick there is none.
    canReady: !!me && !isHost,
  };
}

// A size button: what to send and what to say. A map that cannot take the new size is dropped.
export function sizeChange(lobby, seats, map) {
  if (lobby?.soldiersPerTeam && seats !== 2) return { body: null, toast: ['lobby.soldiersOff'] };
  const fits = !!map && (map.folder === 'random' || fittingModes(map, seats).length > 0);
  const body = { mode: sizeMode(seats) };
  if (!fits) body.map = null;
  const toast = map && !fits ? ['lobby.mapTooSmall', { map: map.name, n: seats }] : null;
  return { body, toast };
}

// A size button is off for others than the host and below the seated count (then dimmed).
export function sizeButton(seats, r) {
  const small = seats < r.seated.length;
  return { selected: seats === r.size, disabled: !r.isHost || small, dim: small };
}

// A map card pressed in the picker: one fitting mode sets the map at once, else it is picked.
export function pickerPress(map, size, pickMode) {
  const modes = fittingModes(map, size);
  if (modes.length === 1) return { send: { map: map.folder, mode: modes[0] } };
  return { pick: map.folder, pickMode: modes.includes(pickMode) ? pickMode : null };
}

// The first other member takes over when the player leaves.
export function successor(lobby, uuid) {
  return list(lobby?.members).find((m) => record(m) !== null && m.uuid !== uuid) ?? null;
}

// One row of the browser, for a public lobby entry or a peer-to-peer game.
export function browserRow(entry, kind, needsUpdate) {
  if (kind === 'p2p') {
    return { kind, host: text(entry?.hostName), players: Number(entry?.players) || 0,
      fill: 0, full: false, locked: true, disabled: !!needsUpdate, join: 'lobbies.join' };
  }
  const cap = Number(capacity(entry ?? {})) || 0;
  const players = Number(entry?.players) || 0;
  const full = players >= cap;
  return {
    kind, host: text(entry?.host), region: text(entry?.region), players, capacity: cap,
    fill: cap > 0 ? Math.min(100, Math.max(0, Math.round((players / cap) * 100))) : 0,
    full, locked: entry?.public === false, disabled: full || !!needsUpdate,
    join: full ? 'common.full' : 'lobbies.join',
  };
}
