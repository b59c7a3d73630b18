// The page's settings in local storage: "kam." and the name, holding the JSON text of the value.
// Anything that does not fit its setting reads as the default.
import { RAM_MAX, RAM_MIN, RAM_RECOMMENDED } from './settings-rules.js';

const RESOLUTION_KEYS = ['1280 × 720', '1600 × 900', '1920 × 1080', '2560 × 1440'];

const isText = (v) => typeof v === 'string';
const isBool = (v) => typeof v === 'boolean';

export const SETTINGS = {
  termsAccepted: { fallback: 0, valid: (v) => typeof v === 'number' && Number.isFinite(v) },
  mode: { fallback: 'casual', valid: (v) => v === 'casual' || v === 'ranked' },
  region: { fallback: '', valid: isText },
  defRegion: { fallback: '', valid: isText },
  ram: { fallback: RAM_RECOMMENDED, valid: (v) => Number.isInteger(v) && v >= RAM_MIN && v <= RAM_MAX },
  res: { fallback: '1920 × 1080', valid: (v) => RESOLUTION_KEYS.includes(v) },
  fullscreen: { fallback: false, valid: isBool },
  closeOnLaunch: { fallback: true, valid: isBool },
  discordPresence: { fallback: true, valid: isBool },
  seenResult: { fallback: null, valid: (v) => v === null || isText(v) || typeof v === 'number' },
};

const storage = () => globalThis.localStorage;

// The stored value; the fallback when missing, not JSON, unfit for the setting, or unreadable.
export function loadSetting(name, fallback = SETTINGS[name]?.fallback) {
  let text;
  try {
    text = storage()?.getItem(`kam.${name}`);
  } catch {
    return fallback;
  }
  if (text === null || text === undefined) return fallback;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return fallback;
  }
  const rule = SETTINGS[name];
  if (rule && !rule.valid(value)) return fallback;
  return value;
}

// Writes the JSON text; a storage that refuses is ignored.
export function saveSetting(name, value) {
  try {
    storage()?.setItem(`kam.${name}`, JSON.stringify(value));
    return true;
  } catch {
    return false;
  }
}

// Plain-text keys ("kam-repaired"); a failing read gives null.
export function readText(key) {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeText(key, value) {
  try {
    storage()?.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}
