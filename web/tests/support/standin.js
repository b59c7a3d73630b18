// A stand-in for the back end, seen through the window layer's transport: it answers every
// command the page calls as the back end does, emits the four events, and plays the project
// site behind `api` from a script (status replies, offers, matches, lobbies).
// Every call and event is held to the bridge's description (src/shell/command/bridge.json):
// a call is decoded as the back end decodes it, and the back end's refusal of a call (its very
// text) or a misfit event is kept in BRIDGE_MISFITS, which every page test finds empty.
// Its only imports are that description and the site's replies in tests/fixtures/site, which
// the screen tests write in place when they load the same file into the browser.
import BRIDGE from '../../../src/shell/command/bridge.json' with { type: 'json' };
import STATS from '../../../tests/fixtures/site/stats.json' with { type: 'json' };
import QUEUES from '../../../tests/fixtures/site/queues.json' with { type: 'json' };

export const EXPIRED = 'Session expired. Sign in again.';

export const PLAYER = {
  name: 'Steve_Builder', uuid: '5f0c2a3e-8b1d-4c7a-9e2f-1a2b3c4d5e6f', rank: 'Gold', points: 1240,
  optOut: false, rankedUnlocked: true, wins: 31, losses: 22,
};
export const OTHER_PLAYER = {
  name: 'Alex_Miner', uuid: '9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d', rank: '', points: 1000,
  optOut: false, rankedUnlocked: false, wins: 0, losses: 0,
};
export const SITE = 'https://karrowmere.example';
export const VERSION_DOC = {
  forge: '47.4.0',
  rankedEnabled: true,
  mods: [
    { file: 'karrowmere-0.9.3.jar', sha256: '1'.repeat(64), url: '/files/mods/karrowmere-0.9.3.jar' },
    { file: 'oculus-1.6.9.jar', sha256: '2'.repeat(64), url: '/files/mods/oculus-1.6.9.jar' },
  ],
};
export const BOOT_INFO = { version: '0.1.27', website: SITE, required: false, tampered: false, update: null };

export const BRIDGE_MISFITS = [];

// The back end's argument decoder (src/shell/command/decode.cpp), read as it reads the
// description and refusing with its texts: a required argument missing, or any argument of the
// wrong type; keys a command does not declare are ignored.

const isInteger = (v, lo, hi) => Number.isInteger(v) && v >= lo && v <= hi;

// A value as the refusals show it: compact JSON, object keys in order, cut at 40 characters.
function dump(v) {
  const sorted = (x) => (x !== null && typeof x === 'object' && !Array.isArray(x)
    ? Object.fromEntries(Object.keys(x).sort().map((k) => [k, sorted(x[k])]))
    : Array.isArray(x) ? x.map(sorted) : x);
  return JSON.stringify(sorted(v));
}
const shown = (v) => {
  const s = dump(v);
  return s.length > 40 ? `${s.slice(0, 37)}...` : s;
};

// How a value inside a record is named in a refusal.
function named(v) {
  if (v === null) return 'null';
  if (typeof v === 'boolean') return `boolean \`${v}\``;
  if (typeof v === 'number') return Number.isInteger(v) ? `integer \`${v}\`` : `floating point \`${dump(v)}\``;
  if (typeof v === 'string') {
    const s = dump(v);
    return `string ${s.length > 40 ? `${s.slice(0, 37)}..."` : s}`;
  }
  return Array.isArray(v) ? 'sequence' : 'map';
}

const wrongType = (v, expected) => `invalid type: ${named(v)}, expected ${expected}`;

const INTEGERS = { u16: [0, 65535], u32: [0, 2 ** 32 - 1], i32: [-(2 ** 31), 2 ** 31 - 1] };

// Why a value inside a record does not have its type, or null.
function valueRefusal(type, v) {
  if (Array.isArray(type)) {
    const expected = `a tuple of size ${type.length}`;
    if (!Array.isArray(v)) return wrongType(v, expected);
    if (v.length !== type.length) return `invalid length ${v.length}, expected ${expected}`;
    for (const [i, t] of type.entries()) {
      const why = valueRefusal(t, v[i]);
      if (why) return why;
    }
    return null;
  }
  if (typeof type === 'object') {
    if (!Array.isArray(v)) return wrongType(v, 'a sequence');
    for (const e of v) {
      const why = valueRefusal(type.list, e);
      if (why) return why;
    }
    return null;
  }
  if (type === 'text') return typeof v === 'string' ? null : wrongType(v, 'a string');
  if (type === 'bool') return typeof v === 'boolean' ? null : wrongType(v, 'a boolean');
  if (Object.hasOwn(INTEGERS, type)) {
    if (!Number.isInteger(v)) return wrongType(v, type);
    return isInteger(v, ...INTEGERS[type]) ? null : `invalid value: ${named(v)}, expected ${type}`;
  }
  if (type === 'any') return null;
  return recordRefusal(type, v);
}

function recordRefusal(name, v) {
  const { fields } = BRIDGE.types[name];
  const total = fields.length;
  // The array form may leave out the trailing fields that have a default.
  const least = fields.findLastIndex((f) => !('default' in f)) + 1;
  const field = (f, given) => {
    if (given === undefined) return f.required ? `missing field \`${f.name}\`` : null;
    if (given === null && !f.required && !('default' in f)) return null;
    return valueRefusal(f.type, given);
  };
  if (Array.isArray(v)) {
    const n = v.length;
    if (n < least || (n > total && least === total)) {
      return `invalid length ${n}, expected struct ${name} with ${total} elements`;
    }
    if (n > total) return `invalid length ${n}, expected fewer elements in array`;
    for (const [i, f] of fields.entries()) {
      const why = field(f, i < n ? v[i] : undefined);
      if (why) return why;
    }
    return null;
  }
  if (v === null || typeof v !== 'object') return wrongType(v, `struct ${name}`);
  for (const f of fields) {
    const why = field(f, Object.hasOwn(v, f.name) ? v[f.name] : undefined);
    if (why) return why;
  }
  return null;
}

// Why a top-level argument does not have its type, or null.
function argumentRefusal(type, v) {
  if (type === 'text' && typeof v !== 'string') return `expected a string, got ${shown(v)}`;
  if (type === 'bool' && typeof v !== 'boolean') return `expected a boolean, got ${shown(v)}`;
  if (type === 'u16' && !isInteger(v, 0, 65535)) return `expected an integer from 0 to 65535, got ${shown(v)}`;
  if (['text', 'bool', 'u16', 'any'].includes(type)) return null;
  return recordRefusal(type, v);
}

// The back end's answer to a call of `cmd` that it refuses before any code of the command
// runs, or null when it takes the call.
export function callMisfit(cmd, args) {
  if (!Object.hasOwn(BRIDGE.commands, cmd)) return `command ${cmd} not found`;
  if (args === null || typeof args !== 'object' || Array.isArray(args)) {
    return `command ${cmd}: the arguments must be a JSON object`;
  }
  const declared = BRIDGE.commands[cmd].args;
  for (const key of Object.keys(declared).sort()) {
    const v = Object.hasOwn(args, key) ? args[key] : undefined;
    if (v === undefined || v === null) {
      if (declared[key].required) return `invalid args for command ${cmd}: missing required key ${key}`;
      continue;
    }
    const why = argumentRefusal(declared[key].type, v);
    if (why) return `invalid args \`${key}\` for command ${cmd}: ${why}`;
  }
  return null;
}

function fitsShape(shape, v) {
  if (typeof shape === 'object') {
    return v !== null && typeof v === 'object' && Object.entries(shape).every(([k, s]) => fitsShape(s, v[k]))
      && Object.keys(v).every((k) => Object.hasOwn(shape, k));
  }
  return shape.split('|').some((s) =>
    s === 'null' ? v === null
      : s === 'integer' ? Number.isInteger(v)
        : s === 'boolean' ? typeof v === 'boolean'
          : s === 'stage' && BRIDGE.stages.includes(v));
}

// What is wrong with an event as the back end would send it, or null.
export function eventMisfit(event, payload) {
  if (!Object.hasOwn(BRIDGE.events, event)) return `${event}: not an event of the bridge`;
  if (!fitsShape(BRIDGE.events[event], payload ?? null)) return `${event}: payload ${JSON.stringify(payload)}`;
  return null;
}

// A reply of the project site with a status code other than 200.
export const httpStatus = (code, body = null) => ({ $status: code, body });

const clone = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

// The project site: routes by "METHOD /path" over a small world the tests change at will.
export function createSite(options = {}) {
  const site = {
    player: clone(options.player ?? PLAYER),
    status: clone(options.status ?? {}),
    ver: clone(options.ver ?? VERSION_DOC),
    stats: clone(STATS),
    queues: clone(QUEUES),
    regions: [
      { code: 'eu', name: 'Europe', pingHost: 'eu.karrowmere.example:25565', players: 80 },
      { code: 'na', name: 'North America', pingHost: 'na.karrowmere.example:25565', players: 40 },
    ],
    maps: [{ folder: 'ashen_pass', name: 'Ashen Pass', image: '/maps/ashen_pass.png', modes: ['1v1', '2v2'] }],
    news: [],
    live: clone(options.live ?? []),
    lobbies: [],
    p2p: [],
    lobby: null,
    profile: { factions: [], history: [] },
    board: [],
    // Replies put in place of a route's own: a value, httpStatus(...), or a function of the body.
    replies: {},
    log: [],
  };

  const own = {
    'GET /api/launcher/me': () => ({ player: site.player, status: site.status }),
    'GET /api/launcher/version': () => site.ver,
    'GET /api/launcher/stats': () => site.stats,
    'GET /api/launcher/queues': () => site.queues,
    'GET /api/launcher/regions': () => site.regions,
    'GET /api/launcher/maps': () => site.maps,
    'GET /api/launcher/news': () => site.news,
    'GET /api/launcher/live': () => site.live,
    'GET /api/launcher/lobbies': () => site.lobbies,
    'GET /api/p2p/list': () => ({ games: site.p2p }),
    'POST /api/launcher/queue': (body) => {
      site.queue(body?.queue, body?.region);
      return null;
    },
    'DELETE /api/launcher/queue': () => {
      delete site.status.queue;
      return null;
    },
    'GET /api/launcher/leaderboard?limit=100': () => site.board,
  };

  site.route = (method, path, body) => {
    const key = `${method} ${path}`;
    site.log.push({ method, path, body });
    let reply = Object.hasOwn(site.replies, key) ? site.replies[key] : undefined;
    if (typeof reply === 'function') reply = reply(body, site);
    if (reply !== undefined) return reply;
    if (own[key]) return own[key](body);
    if (method === 'GET' && path.startsWith('/api/launcher/profile/')) return site.profile;
    if (method === 'GET' && site.lobby && path === `/api/launcher/lobbies/${encodeURIComponent(site.lobby.id)}`) {
      return site.lobby;
    }
    if (method === 'POST' && /^\/api\/launcher\/lobbies\/[^/]+\/leave$/.test(path)) {
      delete site.status.lobby;
      site.lobby = null;
      return null;
    }
    const offerAction = /^\/api\/launcher\/offer\/([^/]+)\/(accept|decline|vote)$/.exec(path);
    if (method === 'POST' && offerAction && site.status.offer?.id === decodeURIComponent(offerAction[1])) {
      const offer = site.status.offer;
      if (offerAction[2] === 'accept') {
        offer.accepted = true;
        offer.acceptedCount = (offer.acceptedCount ?? 0) + 1;
      } else if (offerAction[2] === 'decline') {
        delete site.status.offer;
        delete site.status.queue;
      } else {
        offer.myVote = { ...(offer.myVote ?? {}), ...body };
      }
      return null;
    }
    if (method === 'POST' && /^\/api\/launcher\/match\/[^/]+\/leave$/.test(path)) {
      delete site.status.match;
      return null;
    }
    return httpStatus(404, { error: 'not_found' });
  };
  // Scripted states of the status reply.
  site.queue = (queue = 'ranked_1v1', region = 'eu', since = new Date().toISOString()) => {
    site.status.queue = { queue, region, since };
  };
  site.offer = (offer) => {
    site.status.offer = offer;
  };
  site.match = (match) => {
    site.status.match = match;
  };
  site.enterLobby = (lobby) => {
    site.lobby = lobby;
    site.status.lobby = { id: lobby.id };
  };
  return site;
}

// What `api` does with a site reply: the back end's four failure texts.
function apiAnswer(site, args) {
  const method = args?.method;
  const path = args?.path;
  if (typeof path !== 'string' || !/^\/api\/(launcher\/|p2p\/)/.test(path) || path.includes('..')) {
    throw 'bad path';
  }
  if (site.unreachable) throw site.unreachable;
  const reply = site.route(method, path, args?.body ?? null);
  if (reply && typeof reply === 'object' && '$status' in reply) {
    const code = reply.$status;
    if (code >= 200 && code < 300) return clone(reply.body) ?? null;
    if (code === 401) throw EXPIRED;
    if (reply.body && typeof reply.body.error === 'string') throw reply.body.error;
    throw `HTTP ${code}`;
  }
  return clone(reply) ?? null;
}

// options: { site, resume (player or null), boot, ver, gameDir, answers: {cmd: value or function},
//            fail: {cmd: message}, hold: [cmd ...] }
export function createStandIn(options = {}) {
  const site = createSite(options.site ?? {});
  if (options.ver) site.ver = clone(options.ver);
  const world = {
    boot: { ...BOOT_INFO, ...(options.boot ?? {}) },
    resume: options.resume === undefined ? null : options.resume,
    loginPlayer: clone(options.loginPlayer ?? PLAYER),
    gameDir: options.gameDir ?? '/home/player/.local/share/kam-launcher/game',
    game: false,
  };
  const calls = [];
  const handlers = new Map();
  const answers = { ...(options.answers ?? {}) };
  const fail = { ...(options.fail ?? {}) };
  const hold = new Set(options.hold ?? []);
  const held = {};
  let nextId = 1;

  const own = {
    boot: (args) => (args?.quick ? { ...world.boot } : { ...world.boot }),
    install_update: () => new Promise(() => {}), // the program would restart here
    install: () => clone(site.ver),
    resume: () => clone(world.resume),
    login: () => clone(world.loginPlayer),
    cancel_login: () => null,
    logout: () => null,
    game_dir: () => world.gameDir,
    move_game: () => null,
    pack_counts: () => [0, 0, 0], // mods, shader packs, resource packs
    open: () => null,
    ping: () => 42,
    play: (args) => {
      if (args?.join !== undefined && !/^[A-Za-z0-9]{8}$/.test(args.join)) throw 'bad game code';
      world.game = true;
      standIn.emit('game-started', null);
      return null;
    },
    stop_game: () => null,
    restart: () => new Promise(() => {}),
    set_presence: () => null,
    api: (args) => apiAnswer(site, args),
  };

  const standIn = {
    site,
    world,
    calls,
    answers,
    fail,
    held,
    // Names of the commands called, in order (window and event calls included).
    names: () => calls.map((c) => c.cmd),
    callsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    hold: (cmd) => hold.add(cmd),
    unhold: (cmd) => hold.delete(cmd),
    // Answers the oldest held call of `cmd` with a value, or fails it with a message.
    release(cmd, value) {
      const next = held[cmd]?.shift();
      if (next) next.resolve(value === undefined ? own[cmd]?.(next.args) ?? null : value);
    },
    refuse(cmd, message) {
      held[cmd]?.shift()?.reject(message);
    },
    // The commands it answers as the back end does.
    commands: () => Object.keys(own),
    invoke(cmd, args) {
      calls.push({ cmd, args: clone(args) });
      if (!cmd.startsWith('plugin:')) {
        const misfit = callMisfit(cmd, args ?? {});
        if (misfit) BRIDGE_MISFITS.push(misfit);
      }
      if (hold.has(cmd)) {
        const d = deferred();
        (held[cmd] ??= []).push({ ...d, args });
        return d.promise;
      }
      return Promise.resolve().then(() => {
        if (Object.hasOwn(fail, cmd)) throw fail[cmd];
        if (Object.hasOwn(answers, cmd)) {
          const a = answers[cmd];
          return typeof a === 'function' ? a(args, standIn) : clone(a);
        }
        if (own[cmd]) return own[cmd](args);
        if (cmd.startsWith('plugin:window|')) return null;
        throw `unknown command ${cmd}`;
      });
    },
    listen(event, handler) {
      calls.push({ cmd: 'listen', args: { event } });
      const id = nextId++;
      handlers.set(id, { event, handler });
      return Promise.resolve(id);
    },
    unlisten(event, id) {
      handlers.delete(id);
      return Promise.resolve(null);
    },
    emit(event, payload) {
      const misfit = eventMisfit(event, payload);
      if (misfit) BRIDGE_MISFITS.push(misfit);
      for (const h of [...handlers.values()]) if (h.event === event) h.handler({ event, payload: clone(payload) });
    },
    listening: () => [...handlers.values()].map((h) => h.event),
  };
  return standIn;
}
