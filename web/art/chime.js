// The match-found chime: 16-bit PCM, mono, 44100 Hz, 33075 samples. A short 988 Hz note, then a
// 1318 Hz note fading out, each with a weaker second harmonic; the peak is 80 % of full scale.
export const RATE = 44100;
export const SAMPLES = 33075;

export function chimeSamples() {
  const first = Math.round(0.11 * RATE);
  const raw = new Float64Array(SAMPLES);
  for (let i = 0; i < SAMPLES; i++) {
    const t = i / RATE;
    let v;
    if (i < first) {
      const env = Math.min(1, i / 120) * Math.min(1, (first - i) / 200);
      v = env * (Math.sin(2 * Math.PI * 988 * t) + 0.35 * Math.sin(2 * Math.PI * 1976 * t));
    } else {
      const u = (i - first) / RATE;
      const env = Math.min(1, (i - first) / 120) * Math.exp(-u / 0.16) * Math.max(0, 1 - u / 0.64);
      v = env * (Math.sin(2 * Math.PI * 1318 * t) + 0.35 * Math.sin(2 * Math.PI * 2636 * t));
    }
    raw[i] = v;
  }
  let peak = 0;
  for (const v of raw) peak = Math.max(peak, Math.abs(v));
  const scale = (0.8 * 32767) / peak;
  return Int16Array.from(raw, (v) => Math.round(v * scale));
}

export function chime() {
  const pcm = chimeSamples();
  const data = Buffer.alloc(pcm.length * 2);
  pcm.forEach((v, i) => data.writeInt16LE(v, i * 2));
  const head = Buffer.alloc(44);
  head.write('RIFF', 0, 'ascii');
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVE', 8, 'ascii');
  head.write('fmt ', 12, 'ascii');
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(RATE, 24);
  head.writeUInt32LE(RATE * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36, 'ascii');
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}
