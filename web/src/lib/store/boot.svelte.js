// The program's start on the page: terms, the boot bar, the repair, sign-in, sign-out, the expired sign-in.
import { appWindow, invoke } from '../api.js';
import { grouped } from '../format.js';
import { siteHost, TERMS_PAGE } from '../links.js';
import { loadSetting, readText, saveSetting, writeText } from '../settings.js';
import { BOOT_STEPS, STAGE_STEPS } from '../tables.js';
import { t } from '../translate.js';
import { bootRecord, s, w } from './state.svelte.js';
import { callApi, openLink, stopTimer } from './core.svelte.js';
import { presence } from './presence.svelte.js';
import { emit, on } from './events.js';
import { showTab } from './tabs.svelte.js';

const ignore = () => {};
const text = (m) => String(m ?? '');

export function bootFail(detail) {
  s.boot.failed = true;
  s.boot.detail = detail;
}

// A call started ahead of its turn: its answer or failure is taken when its turn comes.
function ahead(promise) {
  const settled = promise.then((value) => ({ value }), (error) => ({ error }));
  return async () => {
    const r = await settled;
    if ('error' in r) throw r.error;
    return r.value;
  };
}

// 1-9: terms, launcher update, once-per-version reinstall, version document, game files, resume.
// What waits on nothing runs at once: the version document beside the launcher check, and the
// saved sign-in beside the game files; each answer still counts in the order of the steps.
export async function start() {
  if (!(s.termsAccepted >= 1) && !(loadSetting('termsAccepted') >= 1)) {
    s.screen = 'terms';
    return;
  }
  s.screen = 'boot';
  s.boot = bootRecord();
  const versionDoc = ahead(callApi('GET', '/api/launcher/version'));
  try {
    const info = await invoke('boot');
    s.info = info && typeof info === 'object' ? info : {};
    if (s.info.update) {
      s.boot.detail = `V${s.info.version ?? ''} → V${s.info.update}`;
      try {
        await invoke('install_update');
        return; // the program restarts
      } catch (message) {
        // Only a required update stops the start; the banner still offers an optional one.
        if (s.info.required) throw message;
      }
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
    s.ver = await versionDoc();
  } catch (message) {
    // The message as sent: a plain sentence, or a folder whose letter case matters.
    bootFail(t('boot.unreachable', { host: siteHost(), error: text(message) }));
    return;
  }
  const saved = invoke('resume').catch(() => null);
  if (!(await installFiles())) return;
  const player = await saved;
  if (player) {
    s.player = player;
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
    bootFail(text(message));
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

// The stages of each boot step, in the order the preparation runs them.
const STEP_STAGES = Object.entries(STAGE_STEPS).reduce((all, [stage, step]) => {
  (all[step] ??= []).push(stage);
  return all;
}, {});

// The boot bar follows the preparation's stages and never goes back. A step can hold several
// download lists (the base game's libraries, then its assets), each counting from 0 again: each
// list fills its own share of the step, so the bar keeps moving through all of them.
export function bootProgress(p) {
  const stage = p?.stage;
  if (typeof stage !== 'string' || !Object.hasOwn(STAGE_STEPS, stage)) return;
  const step = STAGE_STEPS[stage];
  if (step < s.boot.step) return;
  const total = Number.isFinite(Number(p.total)) ? Number(p.total) : 0;
  const done = Number.isFinite(Number(p.done)) ? Number(p.done) : 0;
  const part = total ? Math.min(1, Math.max(0, done / total)) : 0;
  const stages = STEP_STAGES[step];
  const frac = (stages.indexOf(stage) + part) / stages.length;
  s.boot.frac = step === s.boot.step ? Math.max(Number(s.boot.frac) || 0, frac) : frac;
  s.boot.step = step;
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

// What belonged to the signed-in player: each area forgets its own.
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
  if (s.player?.uuid && player?.uuid !== s.player.uuid) forgetPlayer();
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
  // No status reply of a poll started before this point may land afterwards.
  w.minSeq = w.seq + 1;
  stopTimer('poll');
  try {
    await invoke('logout');
  } catch {
    // signed out on the page all the same
  }
  w.minSeq = w.seq + 1;
  s.screen = 'login';
  s.login = 'idle';
  s.player = null;
  emit('signed-out');
  forgetPlayer();
  presence(true);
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
