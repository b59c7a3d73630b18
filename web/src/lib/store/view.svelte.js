// The view values every screen shares, derived from the state. Screens add their own values
// in their area's file; no screen's value takes the place of another's.
import { avatarUrl } from '../format.js';
import { modeOfQueue } from '../tables.js';
import { timeline, inGame } from '../timeline.js';
import { s } from './state.svelte.js';
import { list } from '../reply.js';

const obj = (v) => (v && typeof v === 'object' ? v : {});

// One lookup per state, reading the list when it is called: the same function every time, so
// that nothing that holds it is woken by a new one.
const finders = new WeakMap();
function queueFinder(state) {
  if (!finders.has(state)) {
    finders.set(state, (id) => list(state.queues).find((e) => e?.id === id) ?? null);
  }
  return finders.get(state);
}

export function viewModel(state) {
  const now = state.now;
  const P = obj(state.player);
  const st = obj(state.status);
  const name = typeof P.name === 'string' ? P.name : '';
  const m = st.match ?? null;
  const run = m && state.run && state.run.matchId === m.matchId ? state.run : null;
  const tl = timeline(run, now);
  const ingame = Boolean(m && inGame(run, now, state.gameRunning));
  const q = st.queue ?? null;
  return {
    now,
    P,
    st,
    name,
    headUrl: avatarUrl(name, 64),
    rankedOn: obj(state.ver).rankedEnabled === true,
    m,
    run,
    tl,
    ingame,
    starting: Boolean(m && !ingame && !state.crash),
    q,
    inQueue: Boolean(q && !st.offer && !st.match),
    queueOf: queueFinder(state),
    modeOfQueue,
    showApp: state.screen === 'app',
  };
}

const ctx = $derived.by(() => viewModel(s));

// `view.name`, `view.inQueue` ...: one derived value each, so that a value that comes out the
// same (the name while the clock moves, the match while a poll brings the same status) wakes
// nobody who reads it.
export const view = {};
for (const key of Object.keys(viewModel(s))) {
  const value = $derived(ctx[key]);
  Object.defineProperty(view, key, { enumerable: true, get: () => value });
}
