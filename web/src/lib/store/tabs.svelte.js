// The tabs of the application screen; the areas behind a tab load what it shows when it opens.
import { t } from '../translate.js';
import { s } from './state.svelte.js';
import { slowPoll, toast } from './core.svelte.js';
import { emit, on } from './events.js';

const ignore = () => {};

export function openTab(tab) {
  s.tab = tab;
  emit('tab-opened', tab);
  if (tab === 'live' || tab === 'lobbies') slowPoll().catch(ignore);
}

// RETRY of a tab whose load failed: loads it again as its opening does.
export function retryTab() {
  toast(t('banner.checking'));
  openTab(s.tab);
}

// A tab reached on the way somewhere (a start, a result, an entered lobby): what it shows is
// loaded by that road, not by the tab.
export function showTab(tab) {
  s.tab = tab;
}

on('signed-out', () => showTab('play'));
