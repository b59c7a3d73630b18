// The whole page rendered in the pseudo-locale: `look(state)` notes every English text of the
// table that shows in that state, `seen` lists them.
import { render, cleanup } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { chooseLanguage, TABLES } from '../../src/lib/translate.js';
import App from '../../src/App.svelte';
import { freshStore, settle } from './store.js';
import { englishParts, englishShown, pseudoTable } from './pseudo.js';

export async function pseudoScreens() {
  TABLES.qps = pseudoTable();
  chooseLanguage('qps');
  const english = englishParts();
  freshStore({ hold: ['boot'] });
  render(App);
  await settle();
  const seen = [];
  const look = (state) => {
    flushSync();
    for (const part of englishShown(english)) seen.push(`${state}: ${part}`);
  };
  return { seen, look };
}

export function endPseudoScreens() {
  cleanup();
  delete TABLES.qps;
  chooseLanguage('en');
}
