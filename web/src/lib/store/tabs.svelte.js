// The tabs of the application screen; the areas behind a tab load what it shows when it opens.
import { t } from '../translate.js';
import { s } from './state.svelte.js';
import { slowPoll, toast } from './core.svelte.js';
import { emit } from './events.js';

const ignore = () => {};

export function openTab(tab) {
  s.tab = tab;
  s.regionOpen = false;
  emit('tab-opened', tab);
  if (tab === 'live' || tab === 'lobbies') slowPoll().catch(ignore);
}

// RETRY of a tab whose load failed: loads it again as its opening does.
export function retryTab() {
  toast(t('banner.checking'));
  openTab(s.tab);
}
