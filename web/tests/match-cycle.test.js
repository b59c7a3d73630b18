// One whole match, from the queue to the result, against the stand-in back end and a scripted
// site whose clock runs 4.2 s ahead of the page's.
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import {
  s, w, poll, matchView, view, startQueue, acceptOffer, vote,
} from '../src/lib/store/index.svelte.js';
import { settle } from './support/store.js';
import { T0, appStore, countChimes } from './support/match.js';

const AHEAD = 4200;
let standIn;
let site;

beforeEach(() => {
  countChimes();
  ({ standIn, site } = appStore());
  Object.assign(s, { mode: 'ranked', ram: 8, res: '1600 × 900', fullscreen: true });
});
afterEach(() => {
  vi.useRealTimers();
  delete globalThis.Audio;
});

let now = 0;
const later = (ms) => {
  now += ms;
  vi.setSystemTime(T0 + now);
  s.now = T0 + now;
};
const server = (ms = 0) => new Date(T0 + now + AHEAD + ms).toISOString();
const polled = async () => {
  later(2000);
  await poll();
  await settle(30);
};
const plays = () => standIn.callsOf('play');
const HOSTED = { host: 'eu-3.karrowmere.example', port: 25601 };

function match(extra = {}) {
  return {
    matchId: 'm-77', state: 'READY', role: 'player', connected: false, ranked: true, map: 'ashen_pass', mode: '1v1',
    region: 'eu', instance: 'eu-3', players: [{ name: 'Steve_Builder', team: 1 }, { name: 'Rival', team: 2 }],
    ...extra,
  };
}

// Two polls leave in order and answer in the opposite order.
async function swappedPolls(first, second) {
  standIn.hold('api');
  later(2000);
  const a = poll();
  later(2000);
  const b = poll();
  await settle();
  standIn.unhold('api');
  const [older, newer] = standIn.held.api.splice(0, 2);
  newer.resolve({ player: site.player, status: structuredClone(second) });
  await settle(30);
  older.resolve({ player: site.player, status: structuredClone(first) });
  await Promise.all([a, b]);
  await settle(30);
}

it('queue, offer, accept, vote, match start, game, disconnect, gone and result', async () => {
  await startQueue('ranked');
  await settle();
  expect(view.inQueue).toBe(true);

  site.offer({ id: 'o-9', now: server(), expiresAt: server(4200), queue: 'ranked_1v1', mode: '1v1', region: 'eu',
    players: 2, acceptedCount: 0, accepted: false });
  await polled();
  // 4.2 s left by the server's clock, whatever the page clock says
  expect(matchView.found.seconds).toBe('5S');
  expect(matchView.found.description).toBe('RANKED 1V1 · EUROPE');

  await acceptOffer();
  await settle();
  expect(matchView.found.accepted).toBe(true);

  Object.assign(site.status.offer, {
    phase: 'vote', now: server(), voteEndsAt: server(15000), candidates: [{ folder: 'ashen_pass', name: 'Ashen Pass' }],
    mapVotes: {}, voted: 0, total: 2,
  });
  await polled();
  await vote(site.status.offer, { map: 'ashen_pass' });
  expect(site.status.offer.myVote).toEqual({ map: 'ashen_pass' });

  // the match is assigned, without a server yet
  delete site.status.offer;
  delete site.status.queue;
  site.match(match());
  await polled();
  expect(s.toast).not.toBe('You missed the match and left the queue.');
  expect(standIn.callsOf('install')).toEqual([{ quick: true }]);
  expect(plays()).toEqual([]);
  expect(matchView.starting.map).toBe('ASHEN PASS');

  // the server is known: a slow reply from before lands after a newer one
  const hosted = { match: match(HOSTED) };
  await swappedPolls({ match: match() }, hosted);
  expect(plays()).toEqual([{ ...HOSTED, ranked: true, opts: { ram: 8, width: 1600, height: 900, fullscreen: true } }]);
  expect(s.gameRunning).toBe(true);
  expect(standIn.callsOf('plugin:window|hide')).toHaveLength(1);

  // connected; two more replies in the wrong order, one of them from before the connection
  site.match(match({ ...HOSTED, connected: true, state: 'RUNNING', startedAt: server() }));
  await swappedPolls(hosted, structuredClone(site.status));
  await polled();
  later(1000);
  expect(view.ingame).toBe(true);
  expect(matchView.ingame.description).toBe('RANKED 1V1 · EUROPE · ASHEN PASS');

  // five polls in all with a host, one play
  expect(plays()).toHaveLength(1);

  // disconnected for 5 s stops the game: the fourth poll that sees it
  site.status.match.connected = false;
  await polled();
  await polled();
  await polled();
  expect(standIn.callsOf('stop_game')).toHaveLength(0);
  await polled();
  expect(standIn.callsOf('stop_game')).toHaveLength(1);

  // the match ends while the game runs; the result waits for the game's exit
  delete site.status.match;
  site.status.lastResult = { matchId: 'm-77', winner: true, ranked: true, mode: '1v1', map: 'ashen_pass',
    durationSeconds: 600, delta: 14, players: [{ name: 'Steve_Builder', team: 1 }, { name: 'Rival', team: 2 }] };
  await polled();
  expect(s.post).toBe(null);
  standIn.emit('game-exit', null);
  await settle(40);
  expect(s.gameRunning).toBe(false);
  expect(s.crash).toBe(null);
  expect(s.run).toBe(null);
  expect(matchView.result.title).toBe('VICTORY');
  expect(matchView.result.description).toBe('RANKED 1V1 · ASHEN PASS · 10:00 · VS RIVAL');
  expect(standIn.callsOf('plugin:window|show')).toHaveLength(1);
  await polled();
  expect(plays()).toHaveLength(1);
  expect(w.launchedIds.has('m-77')).toBe(true);
});
