// The settings screen: the settings themselves and the game folder with its move.
import { invoke } from '../api.js';
import { packVersion } from '../format.js';
import {
  memoryCells, memoryHint, PACK_FOLDERS, packCounts, packLabel, regionSelected, resolutionChip,
} from '../settings-rules.js';
import { regionList } from '../regions.js';
import { RESOLUTIONS } from '../tables.js';
import { language, languages, setLanguage, t } from '../translate.js';
import { act, pref, toast } from './core.svelte.js';
import { emit, on } from './events.js';
import { gameBusy } from './game.svelte.js';
import { presence } from './presence.svelte.js';
import { s } from './state.svelte.js';
import { view } from './view.svelte.js';

// The counts of the pack folders; a failure keeps the old counts.
export async function loadPacks() {
  try {
    s.packs = await invoke('pack_counts');
  } catch {
    // keeps the old counts
  }
}

on('tab-opened', (tab) => {
  if (tab === 'settings') loadPacks();
});

export async function moveGame() {
  if (s.moving) return;
  if (s.gameRunning) {
    toast(t('settings.closeGame'));
    return;
  }
  s.moving = true;
  let path = null;
  try {
    path = await invoke('move_game');
  } catch (message) {
    toast(t('settings.moveFailed', { error: String(message) }));
  }
  s.moving = false;
  if (typeof path === 'string' && path !== '') {
    s.gameDir = path;
    toast(t('settings.moved'));
    emit('game-moved');
  }
}

// Opens the game folder or one of its pack folders; the back end's refusal is shown.
export function openFolder(sub = '') {
  const target = sub ? `${s.gameDir}/${sub}` : s.gameDir;
  invoke('open', { target }).catch((message) => toast(String(message)));
}

export function setPresence(on) {
  pref('discordPresence', on);
  presence();
}

export function setRegion(code) {
  pref('defRegion', code);
  pref('region', code);
}

// The ladder choice lives on the project site; the toggle follows the next status poll.
export function toggleLadder() {
  return act('POST', '/api/launcher/settings', { optOut: !s.player?.optOut });
}

// The page reloads in the new language; not while a game runs, whose state the reload would lose.
export function changeLanguage(code) {
  if (gameBusy() || s.solo) {
    toast(t('settings.closeGame'));
    return false;
  }
  setLanguage(code);
  return true;
}

// ---- what the settings screen shows ---------------------------------------------------------

export const settingsView = {
  get version() {
    const line = t('settings.version', { version: s.info?.version ?? '?' });
    const pack = packVersion(s.ver);
    return pack ? `${line} · ${t('files.kam', { version: pack.toUpperCase() })}` : line;
  },
  get ram() {
    return t('settings.gb', { n: s.ram });
  },
  get cells() {
    return memoryCells(s.ram).map((c) => ({ ...c, tip: t('settings.gb', { n: c.value }) }));
  },
  get hint() {
    return memoryHint(s.ram, t);
  },
  get resolutions() {
    return Object.keys(RESOLUTIONS).map((key) => ({ ...resolutionChip(key), selected: s.res === key }));
  },
  get fullscreen() {
    return Boolean(s.fullscreen);
  },
  get hide() {
    return Boolean(s.closeOnLaunch);
  },
  get presence() {
    return Boolean(s.discordPresence);
  },
  get ladder() {
    return !s.player?.optOut;
  },
  get regions() {
    return regionList(s.regions).map((r) => {
      const ms = s.pings?.[r.code];
      return {
        code: r.code,
        label: r.code.toUpperCase(),
        ping: `${typeof ms === 'number' ? ms : '—'} ${t('common.ms')}`,
        ms: typeof ms === 'number' ? ms : null,
        selected: regionSelected(r?.code, s.defRegion, s.region),
      };
    });
  },
  get languages() {
    const list = languages();
    const single = list.length < 2;
    return { list, current: language(), single, hint: single ? t('settings.moreLanguages') : t('settings.languageHint') };
  },
  get move() {
    return s.moving ? t('settings.moving') : t('settings.change');
  },
  get packs() {
    const counts = packCounts(s.packs);
    return PACK_FOLDERS.map((p, i) => ({ ...p, name: t(p.nameKey), count: packLabel(counts[i], p.unitKey, t) }));
  },
  get account() {
    return { head: view.headUrl, name: view.name };
  },
};
