import { describe, expect, it } from 'vitest';
import { chooseLanguage, fill, readLanguage, setLanguage, translate, TABLES } from '../src/lib/translate.js';
import { memoryStorage } from './support/store.js';

describe('translate', () => {
  it.each([
    ['a known key', 'boot.failed', undefined, 'SOMETHING WENT WRONG'],
    ['a key no table has gives the key', 'nope.missing', undefined, 'nope.missing'],
    ['a group alone is no text', 'boot', undefined, 'boot'],
    ['placeholders are filled', 'boot.step', { n: 2, total: 5 }, 'STEP 2 / 5'],
    ['a parameter of 0 is inserted', 'boot.step', { n: 0, total: 5 }, 'STEP 0 / 5'],
    ['a missing parameter stays as written', 'boot.step', { n: 1 }, 'STEP 1 / {total}'],
    ['a null parameter stays as written', 'boot.step', { n: null, total: 5 }, 'STEP {n} / 5'],
  ])('%s', (_, key, params, text) => {
    expect(translate(key, params)).toBe(text);
  });

  it('without parameters the text is untouched', () => {
    expect(fill('{n} left', undefined)).toBe('{n} left');
  });

  it('falls back from the chosen table to English', () => {
    TABLES.xx = { _name: 'Test', boot: { failed: 'KAPUTT' } };
    try {
      expect(chooseLanguage('xx')).toBe('xx');
      expect(translate('boot.failed')).toBe('KAPUTT');
      expect(translate('boot.java')).toBe('Checking Java');
    } finally {
      delete TABLES.xx;
      chooseLanguage('en');
    }
  });

  it.each([
    ['a code without a table', 'tlh', 'en'],
    ['an empty code', '', 'en'],
    ['English', 'en', 'en'],
  ])('choosing %s gives %s', (_, code, chosen) => {
    expect(chooseLanguage(code)).toBe(chosen);
  });

  it('reads the language from "kam.lang", English when the storage fails', () => {
    expect(readLanguage(memoryStorage({ 'kam.lang': 'de' }))).toBe('de');
    expect(readLanguage(memoryStorage({}))).toBe('en');
    expect(readLanguage(memoryStorage({}, { throwing: true }))).toBe('en');
  });

  it('setLanguage stores the code and reloads, even when storing fails', () => {
    const storage = memoryStorage();
    let reloads = 0;
    setLanguage('de', storage, () => reloads++);
    expect(storage.map.get('kam.lang')).toBe('de');
    setLanguage('fr', memoryStorage({}, { throwing: true }), () => reloads++);
    expect(reloads).toBe(2);
  });
});
