// The program's start on the page: terms, the boot bar, the repair, sign-in, sign-out, the expired sign-in.
import { appWindow, invoke } from '../api.js';
import { grouped } from '../format.js';
import { siteHost, TERMS_PAGE } from '../links.js';
import { loadSetting, readText, saveSetting, writeText } from '../settings.js';
import { BOOT_STEPS, STAGE_STEPS } from '../tables.js';
import { t } from '../translate.js';
import { bootRecord, s, w } from './state.svelte.js';
import { attention, callApi, openLink, stopTimer } from './core.svelte.js';
import { presence } from './presence.svelte.js';
import { emit, on } from './events.js';
import { showTab } from './tabs.svelte.js';

const ignore = () => {};
const text = (m) => String(m ?? '');
// The boot screen shows a failure upper-cased.
const upper = (m) => text(m).toUpperCase();

export function bootFail(detail) {
  s.boot.failed = true;
  s.boot.detail = detail;
}

// 1-9: terms, launcher update, once-per-version reinstall, version document, game files, resume.
// Each step waits for the one before: a boot that fails signs nobody in.
export async function start() {
  if (!(s.termsAccepted >= 1) && !(loadSetting('termsAccepted') >= 1)) {
    s.screen = 'terms';
    return;
  }
  s.screen = 'boot';
  s.boot = bootRecord();
  try {
    const info = await invoke('boot');
    s.info = info && typeof info === 'object' ? info : {};
    if (s.info.update) {
      s.boot.detail = `V${s.info.version ?? ''} → V${s.info.update}`;
      await invoke('install_update');
      return; // the program restarts
    }
    const version = String(s.info.version ?? '');
    if (s.info.tampered === true && readText('kam-repaired') !== version) {
      writeText('kam-repaired', version);
      // A mark that cannot be read back would reinstall on every start: go on instead.
      if (readText('kam-repaired') === version) {
        s.boot.detail = t('boot.reinstalling');
        await invoke('install_update', { force: true });
        return; // the program restarts
      }
    }
    s.ver = await callApi('GET', '/api/launcher/version');
  } catch (message) {
    bootFail(t('boot.unreachable', { host: siteHost(), error: upper(message) }));
    return;
  }
  if (!(await installFiles())) return;
  const player = await invoke('resume').catch(() => null);
  if (player) {
    s.player = player;
    w.account = player?.uuid ?? null;
    emit('enter-app');
  } else {
    s.screen = 'login';
    s.login = 'idle';
  }
}

// The full preparation; true when it succeeded.
export async function installFiles() {
  try {
    s.ver = await invoke('install');
    return true;
  } catch (message) {
    s.progress = null;
    bootFail(upper(message));
    return false;
  }
}

// Runs whatever else goes on: the back end orders it after a running preparation or move.
export async function repair() {
  s.screen = 'boot';
  s.boot = { step: 1, frac: 0, detail: t('boot.verifying'), failed: false, repair: true };
  if (await installFiles()) {
    s.screen = 'app';
    showTab('play');
  }
}

// A moved game folder is checked through the boot screen.
on('game-moved', repair);

// The files a match start installed are the ones on disk now.
on('installed', (doc) => {
  s.ver = doc;
});

// The boot bar shows the stage's step and the share of its list done.
export function bootProgress(p) {
  const stage = p?.stage;
  if (typeof stage !== 'string' || !Object.hasOwn(STAGE_STEPS, stage)) return;
  const total = Number.isFinite(Number(p.total)) ? Number(p.total) : 0;
  const done = Number.isFinite(Number(p.done)) ? Number(p.done) : 0;
  s.boot.step = STAGE_STEPS[stage];
  s.boot.frac = total ? done / total : 0;
  s.boot.detail = t('boot.files', { done: grouped(done), total: grouped(total) });
}

export function retryBoot() {
  return s.boot.repair ? repair() : start();
}

// ---- terms --------------------------------------------------------------------------------

export function acceptTerms() {
  s.termsAccepted = 1;
  saveSetting('termsAccepted', 1);
  return start();
}

export function declineTerms() {
  appWindow.close().catch(ignore);
}

export function readTerms() {
  openLink(TERMS_PAGE);
}

// ---- sign-in ------------------------------------------------------------------------------

// Another account signed in: each area forgets what belonged to the one before.
export function forgetPlayer() {
  emit('player-gone');
}

export async function signIn() {
  const attempt = ++w.loginAttempt;
  s.login = 'waiting';
  s.loginError = '';
  let player;
  try {
    player = await invoke('login');
  } catch (message) {
    // An earlier attempt, ended by OPEN AGAIN or CANCEL, changes nothing.
    if (attempt !== w.loginAttempt || s.login !== 'waiting') return;
    s.login = 'idle';
    s.loginError = text(message).includes('cancelled') ? '' : text(message);
    return;
  }
  // Signed out and in again as the same player, the page keeps what it showed.
  if (w.account != null && player?.uuid !== w.account) forgetPlayer();
  w.account = player?.uuid ?? null;
  s.player = player;
  s.login = 'done';
  s.expired = false;
}

// CANCEL while waiting, or NOT YOU after signing in.
export async function cancelSignIn() {
  w.loginAttempt++;
  if (s.login === 'done') await signOut();
  s.login = 'idle';
  s.loginError = '';
  invoke('cancel_login').catch(ignore);
}

export async function signOut() {
  // No status reply may land until the sign-out is done: it would send the status again.
  w.minSeq = Infinity;
  stopTimer('poll');
  presence(true);
  try {
    await invoke('logout');
  } catch {
    // signed out on the page all the same
  }
  w.minSeq = w.seq + 1;
  // The offer goes with the status.
  if (s.status?.offer) attention(false);
  s.screen = 'login';
  s.login = 'idle';
  s.player = null;
  emit('signed-out');
}

// The expired overlay's button: the sign-in screen opens already waiting.
export function signInAgain() {
  s.expired = false;
  s.screen = 'login';
  return signIn();
}

// ---- what the boot screen shows -------------------------------------------------------------

export const bootView = {
  get label() {
    if (s.boot.failed) return t('boot.failed');
    const key = BOOT_STEPS[s.boot.step] ?? BOOT_STEPS[0];
    return `${t(key)}… ${Math.round((Number(s.boot.frac) || 0) * 100)}%`;
  },
  get counter() {
    return t('boot.step', { n: (s.boot.step ?? 0) + 1, total: BOOT_STEPS.length });
  },
  get bar() {
    return Math.round((((s.boot.step ?? 0) + (Number(s.boot.frac) || 0)) / BOOT_STEPS.length) * 100);
  },
  get detail() {
    return s.boot.detail;
  },
  get failed() {
    return s.boot.failed;
  },
};
