// The page's stand-in site answers in the shapes of tests/fixtures/site/shapes.json, the same
// description the world's test holds the world to.
import { describe, expect, it } from 'vitest';
import SHAPES from '../../tests/fixtures/site/shapes.json' with { type: 'json' };
import CASES from '../../tests/fixtures/site/shape-cases.json' with { type: 'json' };
import STATS from '../../tests/fixtures/site/stats.json' with { type: 'json' };
import QUEUES from '../../tests/fixtures/site/queues.json' with { type: 'json' };
import { createStandIn, PLAYER } from './support/standin.js';
import { misfits } from './support/site-shapes.js';

const T = '2026-05-01T12:00:00.000Z';
const LATER = '2026-05-01T12:00:15.000Z';

// Scripted states, whole as the site sends them; the routes then change them.
const offer = () => ({
  id: 'offer 1', now: T, phase: 'accept', expiresAt: LATER, queue: 'ranked_1v1', mode: '1v1', region: 'eu',
  players: 2, acceptedCount: 1, accepted: false, myVote: {},
  candidates: [{ folder: 'ashen_pass', name: 'Ashen Pass', image: '/maps/ashen_pass.png', modes: ['1v1'] }],
  mapVotes: { ashen_pass: 1 }, fogVotes: { on: 0, off: 1 }, voted: 1, total: 2,
});
const match = () => ({
  matchId: 'match-1', state: 'READY', role: 'player', connected: false, host: 'eu-1.karrowmere.example',
  port: 25565, ranked: true, map: 'ashen_pass', mode: '1v1', region: 'eu', instance: 'eu-1', startedAt: T,
  players: [{ name: PLAYER.name, team: 0 }, { name: 'Alex_Miner', team: 1 }],
});
const lobby = () => ({
  id: 'lobby/1', code: 'K7Q2ZD', now: T, hostUuid: PLAYER.uuid,
  members: [{ uuid: PLAYER.uuid, name: PLAYER.name, team: 0, ready: false }], size: 2, capacity: 4, map: null,
  mode: '1v1', region: 'eu', public: true, fogOfWar: false, lockAlliances: false, coCommanders: false,
  soldiersPerTeam: 0,
});

const api = (standIn, method, path, body = null) => standIn.invoke('api', { method, path, body });

// [shape key, state, what the stand-in was told, the call]. One row per reply the stand-in builds.
const WALK = [
  ['GET /api/launcher/me', 'idle', () => {}, (si) => api(si, 'GET', '/api/launcher/me')],
  ['GET /api/launcher/me', 'queued (scripted)', (si) => si.site.queue(), (si) => api(si, 'GET', '/api/launcher/me')],
  ['GET /api/launcher/me', 'queued (through the route)', () => {}, async (si) => {
    await api(si, 'POST', '/api/launcher/queue', { queue: 'unranked_2v2', region: 'na' });
    return api(si, 'GET', '/api/launcher/me');
  }],
  ['GET /api/launcher/me', 'offer accepted and voted on', (si) => si.site.offer(offer()), async (si) => {
    await api(si, 'POST', `/api/launcher/offer/${encodeURIComponent('offer 1')}/accept`);
    await api(si, 'POST', `/api/launcher/offer/${encodeURIComponent('offer 1')}/vote`, { map: 'ashen_pass' });
    await api(si, 'POST', `/api/launcher/offer/${encodeURIComponent('offer 1')}/vote`, { fog: true });
    return api(si, 'GET', '/api/launcher/me');
  }],
  ['GET /api/launcher/me', 'match with its host', (si) => si.site.match(match()), (si) => api(si, 'GET', '/api/launcher/me')],
  ['GET /api/launcher/me', 'in a lobby', (si) => si.site.enterLobby(lobby()), (si) => api(si, 'GET', '/api/launcher/me')],
  ['GET /api/launcher/version', 'as served', () => {}, (si) => api(si, 'GET', '/api/launcher/version')],
  ['GET /api/launcher/stats', 'as served', () => {}, (si) => api(si, 'GET', '/api/launcher/stats')],
  ['GET /api/launcher/queues', 'as served', () => {}, (si) => api(si, 'GET', '/api/launcher/queues')],
  ['GET /api/launcher/regions', 'as served', () => {}, (si) => api(si, 'GET', '/api/launcher/regions')],
  ['GET /api/launcher/maps', 'as served', () => {}, (si) => api(si, 'GET', '/api/launcher/maps')],
  ['GET /api/launcher/news', 'as served', () => {}, (si) => api(si, 'GET', '/api/launcher/news')],
  ['GET /api/launcher/live', 'as served', () => {}, (si) => api(si, 'GET', '/api/launcher/live')],
  ['GET /api/launcher/leaderboard?limit=100', 'as served', () => {}, (si) => api(si, 'GET', '/api/launcher/leaderboard?limit=100')],
  ['GET /api/launcher/profile/{uuid}', 'as served', () => {}, (si) => api(si, 'GET', `/api/launcher/profile/${PLAYER.uuid}`)],
  ['GET /api/launcher/lobbies', 'as served', () => {}, (si) => api(si, 'GET', '/api/launcher/lobbies')],
  ['GET /api/launcher/lobbies/{id}', 'the lobby', (si) => si.site.enterLobby(lobby()),
    (si) => api(si, 'GET', `/api/launcher/lobbies/${encodeURIComponent('lobby/1')}`)],
  ['GET /api/p2p/list', 'as served', () => {}, (si) => api(si, 'GET', '/api/p2p/list')],
  ['refused', 'an unknown route', () => {}, (si) => si.site.route('GET', '/api/launcher/nowhere', null).body],
  // What the back end passes on from the site: the player of a sign-in, the version document.
  ['POST /api/launcher/login', 'the login command', () => {}, async (si) => ({ token: 'site-token', player: await si.invoke('login', {}) })],
  ['POST /api/launcher/login', 'the resume command', () => {}, async (si) => ({ token: 'site-token', player: await si.invoke('resume', {}) })],
  ['GET /api/launcher/version', 'the install command', () => {}, (si) => si.invoke('install', {})],
];

// Routes whose replies each test scripts itself, and the back end's own calls to the site.
const LEFT_TO_TESTS = [
  'POST /api/launcher/lobbies', 'POST /api/launcher/lobbies/join', 'POST /api/launcher/lobbies/{id}/{action}',
  'GET /api/p2p/{code}', 'POST /api/p2p/challenge',
];

describe('the stand-in site', () => {
  it.each(WALK)('%s, %s, fits its shape', async (key, _, setup, call) => {
    const standIn = createStandIn({ resume: PLAYER });
    setup(standIn);
    const reply = await call(standIn);
    expect(misfits(reply, SHAPES.replies[key], SHAPES.types)).toEqual([]);
  });

  it('walks every reply of the description but those the tests script', () => {
    const walked = new Set(WALK.map(([key]) => key));
    for (const key of LEFT_TO_TESTS) expect(Object.keys(SHAPES.replies)).toContain(key);
    expect(Object.keys(SHAPES.replies).filter((k) => !walked.has(k) && !LEFT_TO_TESTS.includes(k))).toEqual([]);
  });

  it('serves the shared replies as they are', async () => {
    const standIn = createStandIn();
    expect(await api(standIn, 'GET', '/api/launcher/stats')).toEqual(STATS);
    expect(await api(standIn, 'GET', '/api/launcher/queues')).toEqual(QUEUES);
  });
});

describe('the shape check', () => {
  it.each(CASES.cases.map((c) => [c.what, c]))('%s', (_, c) => {
    expect(misfits(c.value, c.shape, CASES.types).length === 0).toBe(c.fits);
  });

  it('names where a reply falls short', () => {
    const faults = misfits({ games: [{ host: 'Zoe', players: 2 }] }, SHAPES.replies['GET /api/p2p/list'], SHAPES.types);
    expect(faults).toEqual(['.games[0].hostName: missing', '.games[0].host: no reader expects it']);
  });
});
