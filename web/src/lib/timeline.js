// The six steps of a match start, derived from the run record's time stamps and the clock.
// A step's end counts only once it is not after `now`, so the view can be derived at any tick.

export const STEPS = ['lock', 'server', 'map', 'files', 'ready', 'launch'];

// Shortest time each step shows, so a fast start still reads as a sequence.
export const MIN_MS = { lock: 700, server: 900, map: 1500, files: 1500, ready: 1000, launch: 1200 };

// The map step's bar fills over this long and stops short of full until the server is known.
export const MAP_SCALE_MS = 60000;
export const MAP_CAP = 0.92;
// A step without a bar counts towards the overall progress over this long.
export const BARLESS_MS = 1500;
// The in-game view follows the last step after more than this.
export const INGAME_AFTER_MS = 600;

const known = (v) => typeof v === 'number' && Number.isFinite(v);

function stepEnd(start, event, min, now) {
  if (!known(start) || !known(event)) return null;
  const end = Math.max(event, start + min);
  return end <= now ? end : null;
}

// { lock, server, map, files, ready, launch }, each { start, end } (null while unset).
export function timeline(run, now) {
  const r = run ?? { at: now };
  const lockEnd = stepEnd(r.at, r.at, MIN_MS.lock, now);
  const serverEnd = stepEnd(lockEnd, r.at, MIN_MS.server, now);
  const mapEnd = stepEnd(serverEnd, r.readyAt, MIN_MS.map, now);
  const filesEnd = stepEnd(serverEnd, r.filesAt, MIN_MS.files, now);
  const readyStart = mapEnd !== null && filesEnd !== null ? Math.max(mapEnd, filesEnd) : null;
  const readyEnd = stepEnd(readyStart, r.readyAt, MIN_MS.ready, now);
  const launchEnd = stepEnd(readyEnd, r.gameAt, MIN_MS.launch, now);
  return {
    lock: { start: known(r.at) ? r.at : null, end: lockEnd },
    server: { start: lockEnd, end: serverEnd },
    map: { start: serverEnd, end: mapEnd },
    files: { start: serverEnd, end: filesEnd },
    ready: { start: readyStart, end: readyEnd },
    launch: { start: readyEnd, end: launchEnd },
  };
}

export function stepState(step) {
  if (step.end !== null) return 'done';
  if (step.start !== null) return 'active';
  return 'pending';
}

export function elapsed(step, now) {
  if (step.start === null) return 0;
  return Math.max(0, (step.end ?? now) - step.start);
}

// The bar of the map and files steps as a fraction; null for the steps without a bar.
// `progress` is the last progress payload of the current preparation (not stage "done"), or null.
export function barFraction(id, step, now, progress) {
  const state = stepState(step);
  if (id === 'map') {
    if (state === 'done') return 1;
    if (state === 'active') return Math.min(elapsed(step, now) / MAP_SCALE_MS, MAP_CAP);
    return 0;
  }
  if (id === 'files') {
    if (state === 'done') return 1;
    const total = Number(progress?.total);
    if (state === 'active' && Number.isFinite(total) && total > 0) {
      const done = Number(progress.done);
      return Number.isFinite(done) ? Math.min(1, Math.max(0, done / total)) : 0;
    }
    return 0;
  }
  return null;
}

// Overall progress in whole percent, 0 to 100.
export function overallPercent(tl, now, progress) {
  let sum = 0;
  for (const id of STEPS) {
    const step = tl[id];
    const state = stepState(step);
    if (state === 'done') sum += 1;
    else if (state === 'active') {
      const bar = barFraction(id, step, now, progress);
      sum += 0.9 * (bar ?? Math.min(1, elapsed(step, now) / BARLESS_MS));
    }
  }
  return Math.min(100, Math.round((sum / STEPS.length) * 100));
}

// The in-game view applies once the player connected, the game runs and the last step ended
// more than INGAME_AFTER_MS ago.
export function inGame(run, now, gameRunning) {
  if (!run || !gameRunning || !known(run.connectedAt)) return false;
  const end = timeline(run, now).launch.end;
  return end !== null && now - end > INGAME_AFTER_MS;
}
