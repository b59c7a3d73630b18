// The match road through the one store, against the stand-in back end and its scripted site.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  s, w, poll, playView, matchView, view, startQueue, leaveQueue, acceptOffer, declineOffer, vote,
  ping, frameView, liveView, gameClock,
} from '../src/lib/store/index.svelte.js';
import { httpStatus } from './support/standin.js';
import { settle } from './support/store.js';
import { T0, appStore, countChimes } from './support/match.js';

let standIn;
let site;
let chimes;

beforeEach(() => {
  chimes = countChimes();
  ({ standIn, site } = appStore());
});
afterEach(() => {
  vi.useRealTimers();
  delete globalThis.Audio;
});

const at = async (ms) => {
  vi.setSystemTime(T0 + ms);
  s.now = T0 + ms;
};
const iso = (ms) => new Date(T0 + ms).toISOString();
const polled = async () => {
  await poll();
  await settle();
};
const attention = () => standIn.callsOf('plugin:window|request_user_attention').map((a) => a.value);
const posts = (re) => site.log.filter((r) => r.method === 'POST' && re.test(r.path));
const MATCH = (extra = {}) => ({
  matchId: 'm1', state: 'READY', role: 'player', connected: false, ranked: true, map: 'ashen_pass',
  mode: '1v1', region: 'eu', instance: 'eu-3', players: [{ name: 'Steve_Builder', team: 1 }, { name: 'Foe', team: 2 }],
  ...extra,
});
const OFFER = (extra = {}) => ({
  id: 'o1', now: iso(0), expiresAt: iso(15000), queue: 'ranked_1v1', mode: '1v1', region: 'eu', players: 2,
  acceptedCount: 0, accepted: false, ...extra,
});

describe('play button', () => {
  it.each([
    ['open', {}, 'PLAY ONLINE', 'RANKED · EU', false, false],
    // disabled without a grey step: the look follows the steps alone
    ['coming soon', { ver: { rankedEnabled: false } }, 'PLAY ONLINE', 'RANKED · EU', false, true],
    ['ranked locked', { player: { rankedUnlocked: false } }, 'PLAY ONLINE', 'RANKED UNLOCKS AFTER 3 GAMES', false, false],
    ['queue ban', { status: { punishment: { type: 'queue_ban' } } }, 'PLAY ONLINE', 'YOU CAN’T QUEUE RIGHT NOW', true, true],
    ['another punishment', { status: { punishment: { type: 'mute' } } }, 'PLAY ONLINE', 'RANKED · EU', false, false],
    ['offline', { down: true }, 'PLAY ONLINE', 'SERVERS OFFLINE', true, true],
    ['update pending', { modUpdate: '1.0.0' }, 'PLAY ONLINE', 'RESTART TO UPDATE', true, true],
    ['required update', { info: { required: true } }, 'UPDATE', 'RESTART TO UPDATE', false, false],
    ['solo open', { solo: true }, 'SOLO GAME OPEN', 'CLOSE IT TO PLAY ONLINE', true, false],
    ['in match', { status: { match: MATCH() } }, 'IN MATCH', 'FINISH YOUR CURRENT GAME', true, true],
    ['in match under the rejoin notice', { status: { match: MATCH() }, crash: { at: T0, matchId: 'm1' } },
      'PLAY ONLINE', 'RANKED · EU', false, true],
    // the match left the status while its game still runs, or a launch is still out: the
    // service decides whether the player may queue
    ['match game still running', { gameRunning: true }, 'PLAY ONLINE', 'RANKED · EU', false, false],
    ['match game being launched', { playPending: true }, 'PLAY ONLINE', 'RANKED · EU', false, false],
    ['in a lobby by the status', { status: { lobby: { id: 'L' } } }, 'PLAY ONLINE', 'RANKED · EU', false, false],
    ['in a lobby on show', { lobby: { id: 'L' } }, 'PLAY ONLINE', 'RANKED · EU', false, false],
  ])('%s', (_, fields, label, sub, grey, disabled) => {
    s.mode = 'ranked';
    s.player = { name: 'Steve_Builder', rankedUnlocked: true, ...(fields.player ?? {}) };
    Object.assign(s, { ...fields, player: s.player });
    const b = playView.button;
    expect([b.label, b.sub, b.grey, b.disabled]).toEqual([label, sub, grey, disabled]);
  });

  it.each([
    // saved mode, ranked open, in queue: [ranked card, casual card] as [lit, dim, disabled];
    // a selected card is drawn selected, disabled or not
    ['ranked', false, false, [[true, false, true], [false, false, false]]],
    ['casual', false, false, [[false, true, true], [true, false, false]]],
    ['ranked', true, false, [[true, false, false], [false, false, false]]],
    ['ranked', true, true, [[true, false, true], [false, true, true]]],
  ])('mode cards: saved %s, ranked open %s, queued %s', (mode, rankedOn, queued, cards) => {
    s.mode = mode;
    s.ver = { ...s.ver, rankedEnabled: rankedOn };
    if (queued) s.status = { queue: { since: iso(0), queue: 'ranked_1v1' } };
    expect(playView.modes.map((c) => [c.lit, c.dim, c.disabled])).toEqual(cards);
  });

  it.each([
    ['nothing going on', {}, false],
    ['a solo game open', { solo: true }, true],
    ['a game running', { gameRunning: true }, true],
    ['in queue', { status: { queue: { queue: 'ranked_1v1' } } }, true],
    ['a match', { status: { match: MATCH() } }, true],
    // neither in queue (an offer is out) nor a game, a match or a solo game
    ['an offer over the queue', { status: { queue: { queue: 'ranked_1v1' }, offer: OFFER() } }, false],
    ['in a lobby', { status: { lobby: { id: 'L' } }, lobby: { id: 'L' } }, false],
    ['a play out', { playPending: true }, false],
  ])('free play with %s: disabled %s', (_, fields, disabled) => {
    Object.assign(s, fields);
    expect(playView.freePlayDisabled).toBe(disabled);
  });

  it('solo open: pressing only toasts and sends nothing', async () => {
    s.solo = true;
    await startQueue('casual');
    expect(s.toast).toBe('Close your solo game first.');
    expect(posts(/queue/)).toEqual([]);
  });

  it.each([
    ['in a lobby', () => { site.status.lobby = { id: 'L' }; }],
    ['while a game runs', () => { s.gameRunning = true; }],
    ['while a play is out', () => { s.playPending = true; }],
  ])('%s: pressing sends the queue request and toasts the service\'s refusal', async (_, state) => {
    site.replies['POST /api/launcher/queue'] = httpStatus(409, { error: 'You are busy.' });
    state();
    await polled();
    await startQueue('casual');
    await settle();
    expect(posts(/^\/api\/launcher\/queue$/)).toHaveLength(1);
    expect(s.toast).toBe('You are busy.');
  });

  it('queues with the region and the queue id of the mode after a forced update check', async () => {
    s.post = { matchId: 'old' };
    await startQueue('casual');
    await settle();
    expect(standIn.callsOf('boot')).toEqual([{ quick: true }]);
    expect(posts(/^\/api\/launcher\/queue$/).map((r) => r.body)).toEqual([{ region: 'eu', queue: 'unranked_2v2' }]);
    expect(s.post).toBe(null);
    expect(view.inQueue).toBe(true);
    expect(playView.button.hidden).toBe(true);
  });

  it('CANCEL while a match found is on its way: the reply of a poll asked before the leave is dropped', async () => {
    site.queue();
    await polled();
    standIn.hold('api');
    const asked = poll();
    const leave = leaveQueue();
    await settle();
    const [before, del] = standIn.held.api.splice(0, 2);
    delete site.status.queue;
    del.resolve(null);
    await settle();
    // the poll asked before the leave lands first, with the offer made meanwhile
    before.resolve({ player: site.player, status: { queue: { queue: 'ranked_1v1', region: 'eu', since: iso(0) }, offer: OFFER() } });
    await asked;
    expect(matchView.found).toBeNull();
    standIn.unhold('api');
    while (standIn.held.api.length) standIn.release('api');
    await leave;
    await settle();
    expect(matchView.found).toBeNull();
    expect(s.toast).toBe('Left the queue.');
  });

  it('CANCEL: a poll started while the leave is out and answered after it with an offer is dropped', async () => {
    site.queue();
    await polled();
    standIn.hold('api');
    const leave = leaveQueue();
    await settle();
    const asked = poll();
    await settle();
    const [del, during] = standIn.held.api.splice(0, 2);
    expect([del.args.method, during.args.path]).toEqual(['DELETE', '/api/launcher/me']);
    delete site.status.queue;
    del.resolve(null);
    await settle();
    during.resolve({ player: site.player, status: { queue: { queue: 'ranked_1v1', region: 'eu', since: iso(0) }, offer: OFFER() } });
    await asked;
    await settle();
    expect([matchView.found, s.status.offer, chimes.n]).toEqual([null, undefined, 0]);
    standIn.unhold('api');
    while (standIn.held.api.length) standIn.release('api');
    await leave;
    await settle();
    expect([matchView.found, view.inQueue]).toEqual([null, false]);
  });

  it('a second press while the first is out sends its own queue request: the service decides', async () => {
    standIn.hold('boot');
    const first = startQueue('casual');
    const second = startQueue('casual');
    standIn.unhold('boot');
    while (standIn.held.boot?.length) standIn.release('boot');
    await Promise.all([first, second]);
    expect(posts(/^\/api\/launcher\/queue$/)).toHaveLength(2);
  });

  it('CANCEL pressed twice sends two leaves', async () => {
    site.queue();
    await polled();
    standIn.hold('api');
    const first = leaveQueue();
    const second = leaveQueue();
    standIn.unhold('api');
    while (standIn.held.api?.length) {
      standIn.release('api');
      await settle();
    }
    await Promise.all([first, second]);
    expect(site.log.filter((r) => r.method === 'DELETE' && r.path === '/api/launcher/queue')).toHaveLength(2);
  });
});

describe('rank bar counts', () => {
  it.each([
    [{ online: 1, inQueue: 3 }, false, '1 PLAYER ONLINE', '3 IN QUEUE'],
    [{ online: 12345, inQueue: 1200 }, false, '12,345 PLAYERS ONLINE', '1200 IN QUEUE'],
    [null, false, '— PLAYERS ONLINE', '— IN QUEUE'],
    [{ online: 5, inQueue: 1 }, true, '— PLAYERS ONLINE', '— IN QUEUE'],
  ])('%o, down %s', (stats, down, online, queued) => {
    Object.assign(s, { stats, down });
    expect([playView.rank.online, playView.rank.inQueue]).toEqual([online, queued]);
  });

  it.each([
    ['one open lobby', [{ public: true, players: 1, size: 2 }], null, '1 OPEN LOBBY →'],
    ['full and private ones do not count', [{ public: true, players: 2, size: 2 }, { public: false, players: 1, size: 4 },
      { public: true, players: 3, size: 2, capacity: 6 }, { public: true, players: 0, size: 4 }], null, '2 OPEN LOBBIES →'],
    ['inside a lobby nothing shows', [{ public: true, players: 1, size: 2 }], { id: 'l1' }, ''],
    ['a list whose refresh failed keeps its count', [{ public: true, players: 1, size: 2 }], null, '1 OPEN LOBBY →', true],
  ])('%s', (_, lobbyList, lobby, text, failed = false) => {
    s.lobbyList = lobbyList;
    s.lobbyListFailed = failed;
    s.status = lobby ? { lobby } : {};
    expect(playView.rank.lobbies).toBe(text);
  });

  it('rank and rating line, with grouping; unranked while ranked play is off', () => {
    s.player = { rank: 'Gold', points: 1240 };
    expect([playView.rank.rank, playView.rank.line]).toEqual(['GOLD', '1,240 RP · RANKED 1V1']);
    s.ver = { rankedEnabled: false };
    expect([playView.rank.rank, playView.rank.line]).toEqual(['UNRANKED', 'RANKED LADDER · COMING LATER']);
  });
});

describe('patch notes', () => {
  it('rows and their ages are built once per list: an age shown stays until the list is replaced', async () => {
    s.news = [{ version: 'v2', date: iso(-30 * 60000), changelog: '## 🎉 New\n- one' }];
    expect(playView.notes[0].age).toBe('30M AGO');
    expect(w.notesFor).toBe(s.news);
    const built = w.notesCache;
    await at(30 * 3600000);
    expect(playView.notes[0].age).toBe('30M AGO');
    expect(w.notesCache).toBe(built);
    s.news = [...s.news];
    expect(playView.notes[0].age).toBe('YESTERDAY');
    expect(w.notesCache).not.toBe(built);
  });
});

describe('regions', () => {
  it('a first start takes the fastest region once every probe answered', async () => {
    s.region = '';
    s.regions = site.regions;
    standIn.answers.ping = (args) => (args.host.startsWith('na') ? 20 : 80);
    await ping();
    expect(s.region).toBe('na');
    expect(localStorage.getItem('kam.region')).toBe('"na"');
    expect(playView.region.latency).toEqual({ text: '20 MS', ms: 20 });
  });
});

describe('offers', () => {
  it('a new offer chimes and asks for attention once; the vote phase does neither', async () => {
    site.queue();
    site.offer(OFFER());
    await polled();
    await polled();
    site.offer(OFFER({ phase: 'vote', voteEndsAt: iso(20000) }));
    await polled();
    expect(chimes.n).toBe(1);
    expect(attention()).toEqual(['critical']);
    expect(w.voteSpan).toBe(20000);
  });

  it('new offers replay one chime element from its start and build no other', async () => {
    const made = [];
    const plays = [];
    globalThis.Audio = class {
      constructor(src) {
        made.push(src);
      }
      play() {
        plays.push(this.currentTime);
        this.currentTime = 0.4; // still sounding when the next offer comes
        return Promise.resolve();
      }
    };
    site.queue();
    site.offer(OFFER());
    await polled();
    site.offer(OFFER({ id: 'o2' }));
    await polled();
    expect(made).toEqual(['/sounds/match-found.wav']);
    expect(plays).toEqual([0, 0]);
  });

  it.each([
    ['back to the queue', true, null, 'A player didn’t accept. You’re back in the queue.'],
    ['missed', false, null, 'You missed the match and left the queue.'],
    ['into a match', true, MATCH(), null],
  ])('an offer vanishing %s', async (_, queued, match, text) => {
    site.queue();
    site.offer(OFFER());
    await polled();
    delete site.status.offer;
    if (!queued) delete site.status.queue;
    if (match) site.match(match);
    await polled();
    expect(s.toast).toBe(text);
    expect(attention()).toEqual(['critical', null]);
  });

  it('declined: a reply already under way cannot turn it into a missed match', async () => {
    site.queue();
    site.offer(OFFER());
    await polled();
    const withOffer = { player: site.player, status: structuredClone(site.status) };
    standIn.hold('api');
    const late = poll(); // leaves before the decline, answers after it with the offer still there
    const decline = declineOffer();
    await settle();
    const [stale, post] = standIn.held.api.splice(0, 2);
    delete site.status.offer;
    delete site.status.queue;
    post.resolve(null);
    await settle(); // the decline's own poll is out now
    stale.resolve(withOffer);
    await late;
    expect(s.toast).toBe('Match declined. You left the queue.');
    standIn.unhold('api');
    standIn.release('api', { player: site.player, status: {} });
    await decline;
    await settle();
    expect(s.status.offer).toBeUndefined();
    expect(s.toast).toBe('Match declined. You left the queue.');
    expect(w.declined).toBe(false);
  });

  it.each([
    ['the refused one answering last', [0, 1]],
    ['the refused one answering first', [1, 0]],
  ])('DECLINE pressed twice, %s: the site refuses the second, and the vanished offer is no missed match', async (_, order) => {
    site.queue();
    site.offer(OFFER());
    await polled();
    standIn.hold('api');
    const presses = [declineOffer(), declineOffer()];
    await settle();
    const [first, second] = standIn.held.api.splice(0, 2);
    const answers = [
      () => first.resolve(site.route('POST', first.args.path)),
      () => second.reject('offer_gone'),
    ];
    for (const i of order) {
      answers[i]();
      await settle();
    }
    standIn.unhold('api');
    for (const h of standIn.held.api.splice(0)) h.resolve(site.route(h.args.method, h.args.path));
    await Promise.all(presses);
    await settle();
    expect(standIn.callsOf('api').filter((a) => a.path.endsWith('/decline'))).toHaveLength(2);
    expect(s.status.offer).toBeUndefined();
    await polled();
    expect(s.toast).not.toBe('You missed the match and left the queue.');
  });

  it('a DECLINE the site refuses, with none through, is forgotten: the offer then lapsing is a missed match', async () => {
    site.queue();
    site.offer(OFFER());
    await polled();
    site.replies['POST /api/launcher/offer/o1/decline'] = httpStatus(409, { error: 'too late' });
    await declineOffer();
    expect(s.toast).toBe('too late');
    delete site.status.offer;
    delete site.status.queue;
    await polled();
    expect(s.toast).toBe('You missed the match and left the queue.');
  });

  it('accept: four seats with one accepted; the bar uses the server clock 4.2 s ahead', async () => {
    // the server's clock is 4.2 s ahead of the page's; the offer ends 4.2 s from now by the server
    site.queue();
    site.offer(OFFER({ players: 4, acceptedCount: 1, now: iso(4200), expiresAt: iso(8400) }));
    await polled();
    const f = matchView.found;
    expect(f.pips).toEqual([true, false, false, false]);
    expect(f.acceptedLine).toBe('1 / 4 ACCEPTED');
    expect([f.seconds, f.urgent]).toEqual(['5S', true]);
    expect(f.percent).toBeCloseTo(28, 0);
  });

  it('the accept bar is time left of 15 s, not capped; a missing end reads 0S', async () => {
    site.offer(OFFER({ expiresAt: iso(40000) }));
    await polled();
    expect(matchView.found.percent).toBeCloseTo((40000 / 15000) * 100, 5);
    site.offer(OFFER({ expiresAt: undefined }));
    await polled();
    expect([matchView.found.seconds, matchView.found.percent]).toEqual(['0S', 0]);
  });

  it('ACCEPT again once the first answered but before a status shows it posts again', async () => {
    site.offer(OFFER());
    await polled();
    standIn.hold('api');
    const first = acceptOffer();
    await settle();
    standIn.release('api');
    await first;
    // the overlay still offers ACCEPT: the status poll after the accept is out
    expect(matchView.found.accepted).toBe(false);
    acceptOffer();
    await settle();
    standIn.unhold('api');
    while (standIn.held.api.length) {
      standIn.release('api');
      await settle();
    }
    expect(posts(/accept$/)).toHaveLength(2);
    expect(matchView.found.accepted).toBe(true);
  });

  it('ACCEPT and DECLINE each send their request, also pressed twice while the first is out', async () => {
    site.offer(OFFER());
    await polled();
    site.replies['POST /api/launcher/offer/o1/accept'] = null;
    site.replies['POST /api/launcher/offer/o1/decline'] = null;
    standIn.hold('api');
    acceptOffer();
    acceptOffer();
    declineOffer();
    declineOffer();
    standIn.unhold('api');
    while (standIn.held.api.length) {
      standIn.release('api');
      await settle();
    }
    expect(posts(/accept$/)).toHaveLength(2);
    expect(posts(/decline$/)).toHaveLength(2);
    expect(attention()).toEqual(['critical', null, null, null, null]);
  });
});

describe('vote', () => {
  const voteOffer = (extra = {}) => OFFER({
    phase: 'vote', voteEndsAt: iso(15000), accepted: true, myVote: { map: 'a' }, voted: 1, total: 2,
    candidates: ['a', 'b', 'c', 'd', 'e'].map((f) => ({ folder: f, name: `Map ${f}` })),
    mapVotes: { a: 1 }, ...extra,
  });

  it('the bar runs down over the span the first vote-phase poll saw, not one taken again at each poll', async () => {
    site.offer(voteOffer());
    await polled();
    expect(matchView.vote.percent).toBe(100);
    await at(9000);
    site.offer(voteOffer({ now: iso(9000) }));
    await polled();
    expect(matchView.vote.seconds).toBe('6S');
    expect(matchView.vote.percent).toBeCloseTo(40, 0);
  });

  it('counts move before the server answers and go back when it refuses', async () => {
    site.offer(voteOffer());
    await polled();
    expect(matchView.vote.maps.map((m) => m.folder)).toEqual(['a', 'b', 'c']);
    expect(matchView.vote.status).toBe('1 / 2 VOTED · WAITING FOR OTHERS');
    site.replies['POST /api/launcher/offer/o1/vote'] = httpStatus(409, { error: 'vote closed' });
    const pending = vote(site.status.offer, { map: 'b' });
    expect(matchView.vote.maps.map((m) => [m.count, m.chosen])).toEqual([['', false], ['1', true], ['', false]]);
    expect(matchView.vote.status).toBe('1 / 2 VOTED · WAITING FOR OTHERS');
    await pending;
    expect(matchView.vote.maps.map((m) => [m.count, m.chosen])).toEqual([['1', true], ['', false], ['', false]]);
    expect(s.toast).toBe('vote closed');
  });

  it('a refused vote restores the record remembered before it, also over a vote made meanwhile', async () => {
    site.offer(voteOffer({ fogVotes: { on: 0, off: 0 } }));
    await polled();
    standIn.hold('api');
    const map = vote(site.status.offer, { map: 'b' });
    const fog = vote(site.status.offer, { fog: true });
    expect(s.myVote).toEqual({ id: 'o1', v: { map: 'b', fog: true } });
    const [mapCall, fogCall] = standIn.held.api.splice(0, 2);
    fogCall.resolve(null);
    await fog;
    mapCall.reject('vote closed');
    await map;
    // the record as it was before the map vote: none of this page's own
    expect(s.myVote).toBe(null);
    expect(s.toast).toBe('vote closed');
    expect(matchView.vote.maps.map((m) => m.chosen)).toEqual([true, false, false]);
    expect(matchView.vote.fog.map((f) => f.chosen)).toEqual([false, false]);
  });

  it('a map vote that went through stays on the cards when a fog vote after it is refused', async () => {
    site.offer(voteOffer({ fogVotes: { on: 0, off: 0 } }));
    await polled();
    site.replies['POST /api/launcher/offer/o1/vote'] = (body) => ('fog' in body ? httpStatus(409, { error: 'vote closed' }) : null);
    await vote(site.status.offer, { map: 'b' });
    await vote(site.status.offer, { fog: true });
    expect(s.toast).toBe('vote closed');
    expect(s.myVote).toEqual({ id: 'o1', v: { map: 'b' } });
    // no poll came since: the server's record in the status still holds map a
    expect(matchView.vote.maps.map((m) => [m.count, m.chosen])).toEqual([['', false], ['1', true], ['', false]]);
    expect(matchView.vote.fog.map((f) => f.chosen)).toEqual([false, false]);
  });

  it('vote cards are the first three candidates as sent, a repeated map included', async () => {
    const repeated = ['a', 'a', 'b', 'c'].map((f) => ({ folder: f, name: `Map ${f}` }));
    site.offer(voteOffer({ candidates: repeated }));
    await polled();
    expect(matchView.vote.maps.map((m) => [m.folder, m.chosen])).toEqual([['a', true], ['a', true], ['b', false]]);
  });

  it('without fog votes there is no fog section; with them the status asks for both', async () => {
    site.offer(voteOffer({ myVote: null, voted: 0 }));
    await polled();
    expect(matchView.vote.fog).toBe(null);
    expect(matchView.vote.status).toBe('0 / 2 VOTED · PICK A MAP');
    site.offer(voteOffer({ myVote: null, voted: 0, fogVotes: { on: 1, off: 0 } }));
    await polled();
    expect(matchView.vote.fog.map((f) => [f.name, f.count])).toEqual([['Fog on', '1'], ['Fog off', '']]);
    expect(matchView.vote.status).toBe('0 / 2 VOTED · PICK A MAP AND FOG');
    await vote(site.status.offer, { fog: false });
    expect(matchView.vote.fog.map((f) => [f.count, f.chosen])).toEqual([['1', false], ['1', true]]);
  });
});

describe('the site clock', () => {
  it.each([
    ['7 s behind', -7000],
    ['7 s ahead', 7000],
  ])('site %s: queue time, game clock and live match time count by the page clock', async (_, ahead) => {
    // an offer tells the site's clock; then the player is back in the queue, entered 3 s ago
    site.offer(OFFER({ now: iso(ahead), expiresAt: iso(ahead + 15000) }));
    await polled();
    expect(w.skew).toBe(ahead);
    delete site.status.offer;
    site.queue('ranked_1v1', 'eu', iso(-3000));
    await polled();
    s.live = [{ matchId: 'x', startedAt: iso(-65000), players: [] }];
    expect([playView.queueClock, frameView.queueBox.clock]).toEqual(['0:03', '0:03']);
    expect(liveView.cards[0].time).toBe('1:05');
    expect(gameClock({ startedAt: iso(-24000) }, null)).toBe('0:24');
  });

  it.each([
    ['in step with the page', 0],
    ['90 s ahead', 90000],
  ])('site %s: a 15 s offer first reads 15S though the last tick was 200 ms ago', async (_, ahead) => {
    s.now = T0 - 200;
    site.offer(OFFER({ now: iso(ahead), expiresAt: iso(ahead + 15000) }));
    await polled();
    expect(matchView.found.seconds).toBe('15S');
  });

  it('the offset is the last offer\'s server time minus the page clock when it lands, unbounded', async () => {
    site.offer(OFFER({ expiresAt: iso(15000) }));
    await polled();
    await at(1000);
    standIn.hold('api');
    const late = poll();
    // the site answered at once (its clock read 1 s); the answer took 3 s to land
    await at(4000);
    standIn.release('api', { player: site.player, status: { offer: OFFER({ now: iso(1000), expiresAt: iso(15000) }) } });
    await late;
    standIn.unhold('api');
    expect(w.skew).toBe(-3000);
    expect(matchView.found.seconds).toBe('14S');
    // a later offer whose clock runs far off replaces it whole
    site.offer(OFFER({ now: iso(4000 + 3600000), expiresAt: iso(4000 + 3600000 + 9000) }));
    await polled();
    expect([w.skew, matchView.found.seconds]).toEqual([3600000, '9S']);
  });
});
