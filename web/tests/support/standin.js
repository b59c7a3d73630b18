// A stand-in for the back end, seen through the window layer's transport: it answers every
// command the page calls as the back end does, emits the four events, and plays the project
// site behind `api` from a script (status replies, offers, matches, lobbies).
// Every call and event is held to the bridge's description (src/shell/command/bridge.json):
// one that does not fit is kept in BRIDGE_MISFITS, which every page test finds empty.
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

const isInteger = (v, lo, hi) => Number.isInteger(v) && v >= lo && v <= hi;

// Whether a value has a type of the description, as the back end's decoder reads it.
export function fitsType(type, v) {
  if (Array.isArray(type)) return Array.isArray(v) && v.length === type.length && type.every((t, i) => fitsType(t, v[i]));
  if (typeof type === 'object') return Array.isArray(v) && v.every((e) => fitsType(type.list, e));
  switch (type) {
    case 'text': return typeof v === 'string';
    case 'bool': return typeof v === 'boolean';
    case 'u16': return isInteger(v, 0, 65535);
    case 'u32': return isInteger(v, 0, 2 ** 32 - 1);
    case 'i32': return isInteger(v, -(2 ** 31), 2 ** 31 - 1);
    case 'any': return v !== undefined;
  }
  const fields = BRIDGE.types[type]?.fields;
  if (!fields) return false;
  const optional = (f) => !f.required && !('default' in f);
  const fits = (f, given) =>
    given === undefined ? !f.required : (given === null && optional(f)) || fitsType(f.type, given);
  if (Array.isArray(v)) {
    const least = fields.findLastIndex((f) => !('default' in f)) + 1;
    return v.length >= least && v.length <= fields.length && fields.every((f, i) => fits(f, v[i]));
  }
  return v !== null && typeof v === 'object' && fields.every((f) => fits(f, v[f.name]));
}

// What is wrong with a call of one of the program's commands, or null.
export function callMisfit(cmd, args) {
  const entry = Object.hasOwn(BRIDGE.commands, cmd) ? BRIDGE.commands[cmd] : null;
  if (!entry) return `${cmd}: not a command of the bridge`;
  if (args === null || typeof args !== 'object' || Array.isArray(args)) return `${cmd}: arguments are not an object`;
  for (const key of Object.keys(args)) if (!Object.hasOwn(entry.args, key)) return `${cmd}: undeclared argument ${key}`;
  for (const [key, arg] of Object.entries(entry.args)) {
    const v = args[key];
    if (v === undefined || v === null) {
      if (arg.required) return `${cmd}: missing ${key}`;
    } else if (!fitsType(arg.type, v)) {
      return `${cmd}: ${key} is not ${typeof arg.type === 'string' ? arg.type : JSON.stringify(arg.type)}: ${JSON.stringify(v)}`;
    }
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
    play: () => {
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
