// The one state of the page. Every field the screens read, with its value when the store is made.
import { loadSetting } from '../settings.js';
import { siteHost } from '../links.js';
import { t } from '../translate.js';

export const bootRecord = () => ({
  step: 0,
  frac: 0,
  detail: t('boot.connecting', { host: siteHost() }),
  failed: false,
  repair: false,
});

export function initialState(clock = Date.now()) {
  return {
    now: clock,
    screen: 'boot',
    boot: bootRecord(),
    login: 'idle',
    loginError: '',
    info: null,
    ver: null,
    player: null,
    status: {},
    stats: null,
    queues: [],
    regions: [],
    pings: {},
    maps: [],
    tab: 'play',
    mode: loadSetting('mode'),
    region: loadSetting('region'),
    regionOpen: false,
    live: [],
    // The live list was never loaded and its last fetch failed.
    liveFailed: false,
    news: [],
    profile: null,
    // The last load of that tab failed: with nothing loaded before, the tab says so.
    profileFailed: false,
    board: [],
    boardFailed: false,
    lbFaction: 'all',
    lobbyList: [],
    p2pList: [],
    // A list of the lobby browser was never loaded and its last fetch failed.
    lobbyListFailed: false,
    lobby: null,
    joinLobbyCode: '',
    lobbyCopied: false,
    createPick: false,
    picker: false,
    pick: null,
    pickMode: null,
    toast: null,
    toastAt: 0,
    down: false,
    expired: false,
    ram: loadSetting('ram'),
    res: loadSetting('res'),
    fullscreen: loadSetting('fullscreen'),
    closeOnLaunch: loadSetting('closeOnLaunch'),
    discordPresence: loadSetting('discordPresence'),
    defRegion: loadSetting('defRegion'),
    seenResult: loadSetting('seenResult'),
    // Accepting the terms holds for this run even when the setting cannot be written.
    termsAccepted: loadSetting('termsAccepted'),
    progress: null,
    packs: null,
    modUpdate: null,
    gameRunning: false,
    // A `play` call is out: counts as a running game for every launch guard.
    playPending: false,
    solo: false,
    gameDir: '',
    run: null,
    crash: null,
    post: null,
    myVote: null,
    // The match whose start was given up here (a spectator's failed launch or leave).
    droppedMatch: null,
    moving: undefined,
  };
}

// Members no template reads.
export function initialWorking() {
  return {
    timers: {},
    firstPoll: false,
    seq: 0,
    minSeq: 0,
    // Number of the newest status reply applied; an older reply landing later is dropped.
    applied: 0,
    declined: false,
    // The DECLINE presses of one offer: how many are still out, and whether one went through.
    declines: { id: null, out: 0, done: false },
    skew: 0,
    voteFor: null,
    voteSpan: null,
    presenceJson: null,
    // The background lists loaded at least once ('live', 'lobbies', 'p2p').
    loaded: new Set(),
    lastCheck: null,
    // Number of the newest sign-in attempt; an earlier attempt's failure changes nothing.
    loginAttempt: 0,
    // The uuid of the last player signed in on this page: another one makes the page forget.
    account: null,
    // The news list the patch-note rows were built for, and those rows.
    notesFor: null,
    notesCache: null,
    // Bumped by every lobby entry and leave: a lobby reply asked for before it is stale.
    lobbyTurn: 0,
    copiedTimer: null,
    // The match road: launched or left match ids (only REJOIN launches them again), the
    // "game-started" count, the last offer id chimed for.
    launchedIds: new Set(),
    gameStarts: 0,
    // Answered `play` calls still waiting for their "game-started".
    startWaits: new Set(),
    chimedFor: null,
    // The match-found chime's one audio element, built at start-up.
    chime: null,
  };
}

export const s = $state(initialState());
export const w = initialWorking();

// Puts the store back as it is on page load (tests; a page load does this by itself).
export function resetState(clock = Date.now()) {
  for (const id of Object.values(w.timers)) clearInterval(id);
  clearTimeout(w.copiedTimer);
  const fresh = initialState(clock);
  for (const key of Object.keys(s)) if (!(key in fresh)) delete s[key];
  Object.assign(s, fresh);
  const working = initialWorking();
  for (const key of Object.keys(w)) if (!(key in working)) delete w[key];
  Object.assign(w, working);
}
