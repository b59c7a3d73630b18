import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  act, callApi, enterApp, poll, s, signOut, slowPoll, tick, toast, w,
} from '../src/lib/store/index.svelte.js';
import { EXPIRED, httpStatus } from './support/standin.js';
import { freshStore, settle } from './support/store.js';

let standIn;
beforeEach(() => {
  vi.useFakeTimers();
  standIn = freshStore();
});
afterEach(() => {
  vi.useRealTimers();
});

const me = () => standIn.site.log.filter((r) => r.path === '/api/launcher/me').length;

describe('callApi', () => {
  it.each([
    ['401 whatever the body', httpStatus(401, { error: 'nope' }), EXPIRED],
    ['the reply error text', httpStatus(409, { error: 'already queued' }), 'already queued'],
    ['HTTP and the status', httpStatus(502), 'HTTP 502'],
  ])('fails with %s', async (_, reply, message) => {
    standIn.site.replies['GET /api/launcher/stats'] = reply;
    await expect(callApi('GET', '/api/launcher/stats')).rejects.toBe(message);
  });

  it('fails with "bad path" and with a transport text', async () => {
    await expect(callApi('GET', '/api/other')).rejects.toBe('bad path');
    standIn.site.unreachable = 'Could not resolve host';
    await expect(callApi('GET', '/api/launcher/stats')).rejects.toBe('Could not resolve host');
  });

  it('sends method, path and a null body when none is given', async () => {
    await callApi('GET', '/api/launcher/stats');
    expect(standIn.callsOf('api')[0]).toEqual({ method: 'GET', path: '/api/launcher/stats', body: null });
  });
});

describe('act', () => {
  beforeEach(() => {
    s.screen = 'app';
  });
  it.each([
    ['a null reply is true and polls', null, true, 'Done.', 1],
    ['an object reply is returned and polls', { id: 'x' }, { id: 'x' }, 'Done.', 1],
    ['a failure toasts its message and does not poll', httpStatus(500, { error: 'queue closed' }), null, 'queue closed', 0],
  ])('%s', async (_, reply, result, toastText, polls) => {
    standIn.site.replies['POST /api/launcher/queue'] = reply;
    expect(await act('POST', '/api/launcher/queue', { mode: 'casual' }, 'Done.')).toEqual(result);
    await settle();
    expect(s.toast).toBe(toastText);
    expect(me()).toBe(polls);
  });
});

describe('timers', () => {
  it('two enterApp leave exactly one set of five timers', async () => {
    enterApp();
    enterApp();
    expect(vi.getTimerCount()).toBe(5);
    await settle();
    standIn.site.log.length = 0;
    await vi.advanceTimersByTimeAsync(2000);
    expect(me()).toBe(1);
  });

  it('sign-out stops only the status poll; the other four go on', async () => {
    enterApp();
    await settle();
    await signOut();
    expect(vi.getTimerCount()).toBe(4);
    standIn.site.log.length = 0;
    await vi.advanceTimersByTimeAsync(60000);
    expect(me()).toBe(0);
    expect(standIn.callsOf('boot')).toEqual([{ quick: true }]);
  });

  it('an expired sign-in stops the poll\'s work while slowPoll and the rest run', async () => {
    standIn.site.replies['GET /api/launcher/me'] = httpStatus(401);
    enterApp();
    await settle();
    expect(s.expired).toBe(true);
    standIn.site.log.length = 0;
    await vi.advanceTimersByTimeAsync(10000);
    expect(me()).toBe(0);
    expect(standIn.site.log.filter((r) => r.path === '/api/launcher/stats')).toHaveLength(2);
  });

  it('a timed poll fires while the last is still out, and a slow one is not down', async () => {
    enterApp();
    await settle();
    standIn.hold('api');
    const out = () => standIn.callsOf('api').filter((a) => a.path === '/api/launcher/me').length;
    const before = out();
    await vi.advanceTimersByTimeAsync(8000);
    expect(out()).toBe(before + 4);
    expect(s.down).toBe(false);
  });

  it('a site answering every poll in 10 s never shows as offline', async () => {
    enterApp();
    await settle();
    standIn.hold('api');
    let downSeen = false;
    for (let i = 0; i < 20; i++) {
      await vi.advanceTimersByTimeAsync(1000);
      // each call is answered 10 s after it was made
      while (standIn.held.api?.length && i % 10 === 9) standIn.release('api');
      await settle();
      downSeen ||= s.down;
    }
    expect(me()).toBeGreaterThan(1);
    expect(downSeen).toBe(false);
  });

  it('overlapping polls: the newest reply stands, a stalled one answering after it is dropped', async () => {
    enterApp();
    await settle();
    standIn.hold('api');
    await vi.advanceTimersByTimeAsync(4000);
    const mine = standIn.held.api.filter((h) => h.args.path === '/api/launcher/me');
    expect(mine).toHaveLength(2);
    const [stalled, next] = mine;
    standIn.held.api.splice(standIn.held.api.indexOf(next), 1);
    next.resolve({ player: { name: 'x' }, status: { queue: { queue: 'q' } } });
    await settle();
    standIn.held.api.splice(standIn.held.api.indexOf(stalled), 1);
    stalled.resolve({ player: { name: 'x' }, status: {} });
    await settle();
    expect(s.status).toEqual({ queue: { queue: 'q' } });
  });

  it('tick clears a toast shown more than 3200 ms ago; a second toast gets its own time', async () => {
    toast('first');
    await vi.advanceTimersByTimeAsync(2000);
    toast('second');
    await vi.advanceTimersByTimeAsync(2000);
    tick();
    expect(s.toast).toBe('second');
    await vi.advanceTimersByTimeAsync(1300);
    tick();
    expect(s.toast).toBeNull();
  });
});

describe('poll order', () => {
  beforeEach(() => {
    s.screen = 'app';
    standIn.hold('api');
  });

  it('a reply of a poll numbered below minSeq is dropped', async () => {
    const p = poll();
    w.minSeq = w.seq + 1;
    standIn.release('api', { player: { name: 'x' }, status: { queue: { queue: 'q' } } });
    await p;
    expect(s.status).toEqual({});
  });

  it('a slow older reply landing after a newer one is dropped', async () => {
    const older = poll();
    const newer = poll();
    const [first, second] = standIn.held.api.splice(0, 2);
    second.resolve({ player: { name: 'x' }, status: { match: { matchId: 'new' } } });
    await newer;
    first.resolve({ player: { name: 'x' }, status: { offer: { id: 'old' } } });
    await older;
    expect(s.status).toEqual({ match: { matchId: 'new' } });
  });

  it.each([
    ['a text', 'not json'],
    ['a list', [{ queue: 'q' }]],
    ['nothing', null],
  ])('a reply that is %s is a failed poll: the status stays and no offer is missed', async (_, reply) => {
    const offer = { id: 'o-1', expiresAt: '2030-01-01T00:00:00Z' };
    s.status = { queue: { queue: 'q' }, offer };
    const p = poll();
    standIn.release('api', reply);
    await p;
    expect(s.down).toBe(true);
    expect(s.status).toEqual({ queue: { queue: 'q' }, offer });
    expect(s.toast).toBeNull();
  });

  it.each([
    ['another player', { player: { name: 'y' }, status: {} }, { name: 'y' }],
    ['no player', { status: {} }, null],
  ])('the player is the reply\'s: %s', async (_, reply, player) => {
    s.player = { name: 'x' };
    const p = poll();
    standIn.release('api', reply);
    await p;
    expect(s.player).toEqual(player);
  });

  it('a failure other than the expiry sets down; the next success clears it', async () => {
    const p = poll();
    standIn.refuse('api', 'HTTP 502');
    await p;
    expect(s.down).toBe(true);
    const q = poll();
    standIn.release('api', { player: { name: 'x' }, status: null });
    await q;
    expect(s.down).toBe(false);
    expect(s.status).toEqual({});
  });
});

describe('slowPoll', () => {
  it('null replies keep the lists arrays; failures keep old lists; stats null, queues empty', async () => {
    s.screen = 'app';
    s.live = [{ matchId: 'a' }];
    standIn.site.replies['GET /api/launcher/live'] = httpStatus(500);
    standIn.site.replies['GET /api/launcher/lobbies'] = null;
    standIn.site.replies['GET /api/launcher/stats'] = httpStatus(500);
    standIn.site.replies['GET /api/launcher/queues'] = httpStatus(500);
    await slowPoll();
    expect(s.live).toEqual([{ matchId: 'a' }]);
    expect(s.lobbyList).toEqual([]);
    expect(s.p2pList).toEqual([]);
    expect(s.stats).toBeNull();
    expect(s.queues).toEqual([]);
  });
});

describe('the store', () => {
  it('AppStore holds the state and the operations every screen calls', async () => {
    const { AppStore } = await import('../src/lib/store/app-store.js');
    expect(AppStore.s).toBe(s);
    const operations = [
      'callApi', 'act', 'set', 'toast', 'pref', 'attention', 'mapName', 'regionLabel', 'art', 'gameOpts',
      'setLobby', 'needsUpdate', 'openTab', 'restartForUpdate', 'checkUpdates', 'presence', 'poll',
      'slowPoll', 'enterApp', 'tick', 'start', 'installFiles', 'bootFail', 'signIn', 'signOut', 'repair',
      'moveGame', 'startQueue', 'playSolo', 'joinByCode', 'enterLobby', 'lobbyAct', 'lobbySettings',
      'pollLobby', 'viewModel',
    ];
    expect(operations.filter((name) => typeof AppStore[name] !== 'function')).toEqual([]);
  });

  it('viewModel forms the context every screen reads from a state', async () => {
    const { AppStore } = await import('../src/lib/store/app-store.js');
    const v = AppStore.viewModel({
      ...s, now: 5, player: { name: 'Steve' }, ver: { rankedEnabled: true }, screen: 'app',
      status: { queue: { queue: 'q' } },
    });
    expect([v.now, v.name, v.headUrl.endsWith('/avatar/Steve/64'), v.rankedOn, v.inQueue, v.showApp, v.m])
      .toEqual([5, 'Steve', true, true, true, true, null]);
  });
});
