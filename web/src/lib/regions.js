import { distinct } from './reply.js';

// The regions of a reply that can be chosen: entries with a text code, each code once (the
// first entry of a repeated code), since a region is chosen and saved by its code.
export const regionList = (regions) => distinct(regions, 'code');

// Region choice by latency. A region that did not answer sorts as if it took this long.
export const NO_PING = 1000000000;

const latency = (pings, code) => {
  const ms = pings?.[code];
  return typeof ms === 'number' && Number.isFinite(ms) ? ms : NO_PING;
};

// The code to save once every probe answered, or null to keep the chosen one: a listed region
// is never replaced; otherwise the default region when listed, else the fastest (ties in list
// order; with every probe failed, the first listed).
export function chooseRegion(regions, pings, region, defRegion) {
  const list = regionList(regions);
  if (list.length === 0 || list.some((r) => r.code === region)) return null;
  const def = list.find((r) => r.code === defRegion && defRegion !== '');
  if (def) return def.code;
  let best = list[0];
  for (const r of list) if (latency(pings, r.code) < latency(pings, best.code)) best = r;
  return best.code;
}

// The latency number to show, or null when there is none (shown as "—").
export function latencyValue(pings, code) {
  const ms = pings?.[code];
  return typeof ms === 'number' && Number.isFinite(ms) ? Math.round(ms) : null;
}
