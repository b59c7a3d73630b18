// The view values every screen shares, derived from the state. Screens add their own values
// in their area's file; no screen's value takes the place of another's.
import { avatarUrl } from '../format.js';
import { modeOfQueue } from '../tables.js';
import { timeline, inGame } from '../timeline.js';
import { s } from './state.svelte.js';

const obj = (v) => (v && typeof v === 'object' ? v : {});

export function context(state) {
  const now = state.now;
  const P = obj(state.player);
  const st = obj(state.status);
  const name = typeof P.name === 'string' ? P.name : '';
  const m = st.match ?? null;
  const run = m && state.run && state.run.matchId === m.matchId ? state.run : null;
  const tl = timeline(run, now);
  const ingame = Boolean(m && inGame(run, now, state.gameRunning));
  const q = st.queue ?? null;
  const queues = Array.isArray(state.queues) ? state.queues : [];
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
    queueOf: (id) => queues.find((e) => e?.id === id) ?? null,
    modeOfQueue,
    showApp: state.screen === 'app',
  };
}

const ctx = $derived.by(() => context(s));

// `view.name`, `view.inQueue` ...: each reads the one derived context.
export const view = {};
for (const key of Object.keys(context(s))) {
  Object.defineProperty(view, key, { enumerable: true, get: () => ctx[key] });
}
