// @vitest-environment jsdom
// The idle application screen: the clock tick moves only what shows a time, and a poll whose
// reply equals the last one leaves the state as it was. (jsdom: the client runtime, whose
// effects run as a template's do.)
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameView, liveView, matchView, playView, s, startUp, stopClock, view } from '../src/lib/store/index.svelte.js';
import { same } from '../src/lib/same.js';
import { PLAYER } from './support/standin.js';
import { freshStore, settle } from './support/store.js';
import { runsOf } from './support/runs.svelte.js';

let watched = [];
afterEach(() => {
  for (const w of watched) w.stop();
  watched = [];
  stopClock();
  vi.useRealTimers();
});

const watch = (read) => {
  const w = runsOf(read);
  watched.push(w);
  return w;
};

// The play screen of a signed-in player, its first polls answered.
async function playScreen(options = {}) {
  vi.useFakeTimers();
  const standIn = freshStore({ resume: PLAYER, ...options });
  startUp();
  await vi.advanceTimersByTimeAsync(100);
  await settle(60);
  expect(s.screen).toBe('app');
  return standIn;
}

describe('the clock tick', () => {
  it('wakes no value that shows no time', async () => {
    await playScreen();
    const views = {
      nav: () => frameView.nav,
      banner: () => frameView.banner,
      files: () => frameView.files,
      playButton: () => playView.button,
      modes: () => playView.modes,
      rank: () => playView.rank,
      name: () => view.name,
      result: () => matchView.result,
      ingame: () => matchView.ingame,
      notes: () => playView.notes,
      liveCards: () => liveView.cards,
    };
    const runs = Object.fromEntries(Object.entries(views).map(([k, read]) => [k, watch(read)]));
    const before = Object.fromEntries(Object.entries(runs).map(([k, w]) => [k, w.runs]));
    await vi.advanceTimersByTimeAsync(1000); // four ticks, no status poll
    expect(Object.fromEntries(Object.entries(runs).map(([k, w]) => [k, w.runs]))).toEqual(before);
  });

  it('moves the queue clock once a second', async () => {
    const standIn = await playScreen();
    standIn.site.queue('ranked_1v1', 'eu', new Date(Date.now()).toISOString());
    await vi.advanceTimersByTimeAsync(2000); // the next poll sees the queue
    await settle(20);
    const shown = frameView.queueBox?.clock;
    expect(shown).toMatch(/^0:0\d$/);
    const clock = watch(() => frameView.queueBox?.clock);
    const nav = watch(() => frameView.nav);
    const navRuns = nav.runs;
    await vi.advanceTimersByTimeAsync(1000);
    expect(frameView.queueBox.clock).not.toBe(shown);
    expect(clock.runs).toBeGreaterThan(1);
    expect(nav.runs).toBe(navRuns);
  });
});

describe('a poll whose reply equals the last one', () => {
  const fields = ['status', 'player', 'stats', 'queues', 'live', 'lobbyList', 'p2pList'];

  it('leaves every value it would set as it was', async () => {
    await playScreen({ site: { live: [{ matchId: 'm-1', map: 'ashen_pass', mode: '1v1', players: [] }] } });
    const before = Object.fromEntries(fields.map((f) => [f, s[f]]));
    const nav = watch(() => frameView.nav);
    const modes = watch(() => playView.modes);
    const runs = [nav.runs, modes.runs];
    await vi.advanceTimersByTimeAsync(5000); // two status polls and the slow poll
    await settle(40);
    for (const f of fields) expect(s[f], f).toBe(before[f]);
    expect([nav.runs, modes.runs]).toEqual(runs);
  });

  it('still takes a reply that differs', async () => {
    const standIn = await playScreen();
    const stats = s.stats;
    standIn.site.stats = { online: 129, inQueue: 6 };
    standIn.site.player = { ...PLAYER, points: 1250 };
    await vi.advanceTimersByTimeAsync(5000);
    await settle(40);
    expect(s.stats).not.toBe(stats);
    expect(s.stats.online).toBe(129);
    expect(s.player.points).toBe(1250);
  });
});

describe('same', () => {
  const a = { x: 1, y: [1, 2] };
  it.each([
    ['equal objects keep the first', a, { x: 1, y: [1, 2] }, a],
    ['a changed member takes the second', a, { x: 1, y: [1, 3] }, 'next'],
    ['null after an object', a, null, null],
    ['an object after null', null, a, a],
    ['equal lists keep the first', [a], [{ x: 1, y: [1, 2] }], 'prev'],
  ])('%s', (_, prev, next, want) => {
    const got = same(prev, next);
    expect(got).toBe(want === 'next' ? next : want === 'prev' ? prev : want);
  });
});
