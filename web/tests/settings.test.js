import { afterEach, describe, expect, it } from 'vitest';
import { loadSetting, readText, saveSetting, writeText } from '../src/lib/settings.js';
import { memoryStorage } from './support/store.js';

afterEach(() => {
  delete globalThis.localStorage;
});

describe('loadSetting', () => {
  it.each([
    ['missing', {}, 'ram', 6],
    ['stored', { 'kam.ram': '8' }, 'ram', 8],
    ['not JSON', { 'kam.ram': 'abc' }, 'ram', 6],
    ['wrong type', { 'kam.ram': '"8"' }, 'ram', 6],
    ['below the range', { 'kam.ram': '1' }, 'ram', 6],
    ['above the range', { 'kam.ram': '17' }, 'ram', 6],
    ['not whole', { 'kam.ram': '6.5' }, 'ram', 6],
    ['a resolution that is no key', { 'kam.res': '"800 × 600"' }, 'res', '1920 × 1080'],
    ['a mode that is no mode', { 'kam.mode': '"duel"' }, 'mode', 'casual'],
    ['a boolean stored as text', { 'kam.fullscreen': '"true"' }, 'fullscreen', false],
    ['a stored boolean', { 'kam.closeOnLaunch': 'false' }, 'closeOnLaunch', false],
    ['terms as a number', { 'kam.termsAccepted': '1' }, 'termsAccepted', 1],
    ['null JSON for a number', { 'kam.termsAccepted': 'null' }, 'termsAccepted', 0],
  ])('%s', (_, entries, name, value) => {
    globalThis.localStorage = memoryStorage(entries);
    expect(loadSetting(name)).toEqual(value);
  });

  it('a storage that throws gives every default, and saving is ignored', () => {
    globalThis.localStorage = memoryStorage({ 'kam.ram': '8' }, { throwing: true });
    expect(loadSetting('ram')).toBe(6);
    expect(loadSetting('discordPresence')).toBe(true);
    expect(saveSetting('ram', 8)).toBe(false);
    expect(readText('kam-repaired')).toBeNull();
    expect(writeText('kam-repaired', '0.1.27')).toBe(false);
  });

  it('saves the JSON text under "kam."', () => {
    globalThis.localStorage = memoryStorage();
    saveSetting('res', '1600 × 900');
    expect(globalThis.localStorage.map.get('kam.res')).toBe('"1600 × 900"');
    expect(loadSetting('res')).toBe('1600 × 900');
  });
});
