// The endless pulses (opacity 0.5 at both ends of a period, 1 in the middle), moved from
// script in four levels a half period, and only while the window is in sight. An element
// pulses by its class, "pulse-" and the period in ms. A stylesheet animation keeps the web
// view drawing at the display's rate whatever it changes, and a custom property on the root
// restyles the whole page; a level written on the few pulsing elements repaints a few pixels.
export const PULSE_PERIODS = [1400, 1600, 2000];
const LEVELS = 3; // steps above the lowest level in a half period
const LOOK_MS = 250; // with nothing pulsing, how soon an element that starts gets its level

// The stepped opacity of a pulse of `period` ms at `time` ms.
export function pulseLevel(time, period) {
  const phase = (((time % period) + period) % period) / period;
  const rise = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
  return 0.5 + (0.5 * Math.round(rise * LEVELS)) / LEVELS;
}

// The first moment after `time` at which a pulse of `period` ms changes level: the levels
// turn evenly, every period / (2 * LEVELS), a quarter of such a step into the period.
export function nextTurn(time, period) {
  const step = period / (2 * LEVELS);
  const offset = step / 2;
  return offset + (Math.floor((time - offset) / step) + 1) * step;
}

// The opacity as the web view writes it back ("0.5", "1"), so that an unchanged level is
// never written again.
const opacity = (level) => String(Math.round(level * 1000) / 1000);

// Writes each pulsing element's level where it changed, woken at the next turn of a level
// that shows; nothing runs while the document is hidden.
export function startPulse(doc = document, clock = () => performance.now()) {
  /** @type {[number, HTMLCollectionOf<Element>][]} */
  const pulsing = PULSE_PERIODS.map((period) => [period, doc.getElementsByClassName(`pulse-${period}`)]);
  let timer = null;
  const move = () => {
    clearTimeout(timer);
    timer = null;
    if (doc.visibilityState === 'hidden') return;
    const now = clock();
    let next = Infinity;
    for (const [period, elements] of pulsing) {
      if (elements.length === 0) continue;
      const level = opacity(pulseLevel(now, period));
      for (const el of /** @type {HTMLCollectionOf<HTMLElement>} */ (elements)) if (el.style.opacity !== level) el.style.opacity = level;
      next = Math.min(next, nextTurn(now, period));
    }
    if (next === Infinity) next = now + LOOK_MS;
    // A little past the turn, so that a timer that fires early still sees the new level.
    timer = setTimeout(move, Math.max(0, next - now) + 2);
  };
  doc.addEventListener('visibilitychange', move);
  move();
  return () => {
    clearTimeout(timer);
    doc.removeEventListener('visibilitychange', move);
  };
}
