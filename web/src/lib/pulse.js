// The endless pulses (opacity 0.5 at both ends of a period, 1 in the middle), moved from
// script in four levels a half period, and only while the window is in sight. An element
// pulses by its class, "pulse-" and the period in ms. A stylesheet animation keeps the web
// view drawing at the display's rate whatever it changes, and a custom property on the root
// restyles the whole page; a level written on the few pulsing elements repaints a few pixels.
export const PULSE_PERIODS = [1400, 1600, 2000];
const LEVELS = 3; // steps above the lowest level in a half period

// The stepped opacity of a pulse of `period` ms at `time` ms.
export function pulseLevel(time, period) {
  const phase = (((time % period) + period) % period) / period;
  const rise = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
  return 0.5 + (0.5 * Math.round(rise * LEVELS)) / LEVELS;
}

// Writes each pulsing element's level every `step` ms while the document is visible, only
// where it changed.
export function startPulse(doc = document, step = 250, clock = () => performance.now()) {
  const pulsing = PULSE_PERIODS.map((period) => [period, doc.getElementsByClassName(`pulse-${period}`)]);
  const move = () => {
    if (doc.visibilityState === 'hidden') return;
    for (const [period, elements] of pulsing) {
      if (elements.length === 0) continue;
      const level = pulseLevel(clock(), period).toFixed(3);
      for (const el of elements) if (el.style.opacity !== level) el.style.opacity = level;
    }
  };
  move();
  const timer = setInterval(move, step);
  return () => clearInterval(timer);
}
