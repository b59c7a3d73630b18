// Play screen, match offers, the vote, the match start, the stop rules, the result and rejoin.
// The status poll calls these steps in order; until the play screen is built they do nothing.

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
