// The match-start timeline. Until the match-start overlay is built this gives a timeline that
// has ended when the player's game connected, which is all the frame reads of it.
export function timeline(run, now) {
  const start = run?.startedAt ?? now;
  const end = run?.connectedAt ?? start;
  return { steps: [], start, end, done: run?.connectedAt !== undefined && run?.connectedAt !== null };
}
