// Play screen, match offers, the vote, the match start, the stop rules, the result and rejoin.
// The status poll calls these steps in order; until the play screen is built they do nothing.
import { s } from './state.svelte.js';

/** Offer changes between two statuses: toasts, `declined`, `skew`, the chime, attention, vote span. */
export function offerChanges(prev, status) {} // eslint-disable-line no-unused-vars

/** First poll after entering the application: a match left behind becomes a rejoin offer (`crash`). */
export function crashOnFirstPoll(status) {} // eslint-disable-line no-unused-vars

/** Follows the status' match: the `run` record, its stamps and the game launch; no match clears them. */
export function followMatch(status) {} // eslint-disable-line no-unused-vars

/** Stops a running match game that vanished from the status or lost its connection. */
export function stopRules(status) {} // eslint-disable-line no-unused-vars

/** A new `lastResult` while no game runs: remembered in `seenResult` and shown on the play tab. */
export function showResult(status) {} // eslint-disable-line no-unused-vars

/** Measures every region's latency into `pings`. */
export async function pingRegions() {}

// Stand-ins until the play screen lands: the settings screen asks whether a game holds the
// files, and the profile's history rows open a result.

/** True while a game started by the page runs or is being launched. */
export function gameBusy() {
  return Boolean(s.gameRunning);
}

/** Opens a result on the play tab, for instance a row of the profile's match history. */
export function openResult(result) {
  if (!result || typeof result !== 'object') return;
  s.post = result;
  s.tab = 'play';
}
