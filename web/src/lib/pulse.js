// The endless pulses (opacity 0.5 at both ends of a period, 1 in the middle), moved from
// script in four levels a half period, and only while the window is in sight: a stylesheet
// animation keeps the web view drawing at the display's rate whatever it changes, while a
// change a few times a second costs a few repaints of a few pixels.
export const PULSE_PERIODS = [1400, 1600, 2000];
const LEVELS = 3; // steps above the lowest level in a half period

// The stepped opacity of a pulse of `period` ms at `time` ms.
export function pulseLevel(time, period) {
  const phase = (((time % period) + period) % period) / period;
  const rise = phase < 0.5 ? phase * 2 : (1 - phase) * 2;
  return 0.5 + (0.5 * Math.round(rise * LEVELS)) / LEVELS;
}

// Writes `--pulse-<period>` on the document root every `step` ms while it is visible.
export function startPulse(doc = document, step = 250, clock = () => performance.now()) {
  const root = doc.documentElement;
  const shown = {};
  const move = () => {
    if (doc.visibilityState === 'hidden') return;
    for (const period of PULSE_PERIODS) {
      const level = pulseLevel(clock(), period).toFixed(3);
      if (shown[period] === level) continue;
      shown[period] = level;
      root.style.setProperty(`--pulse-${period}`, level);
    }
  };
  move();
  const timer = setInterval(move, step);
  return () => clearInterval(timer);
}
