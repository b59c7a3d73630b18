// Live matches and spectating.

/** The game of a watched match ended: leave the match as a spectator. Not built yet. */
export function leaveSpectating() {}
