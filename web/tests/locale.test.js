// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { render, cleanup } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import en from '../locales/en.json';
import { chooseLanguage, TABLES } from '../src/lib/translate.js';
import App from '../src/App.svelte';
import { s } from '../src/lib/store/index.svelte.js';
import { PLAYER } from './support/standin.js';
import { freshStore, memoryStorage, settle } from './support/store.js';
import { englishParts, pseudo, pseudoTable } from './support/pseudo.js';

const src = join(import.meta.dirname, '..', 'src');
const files = (dir) => readdirSync(dir).flatMap((n) => (statSync(join(dir, n)).isDirectory() ? files(join(dir, n)) : [join(dir, n)]));
const groups = Object.keys(en).filter((k) => k !== '_name');

describe('locale keys', () => {
  it('every key the page names exists in en.json', () => {
    const keyPattern = new RegExp(`['"\`]((?:${groups.join('|')}|[a-z]+)\\.[A-Za-z0-9]+)['"\`]`, 'g');
    const missing = [];
    for (const file of files(src).filter((f) => /\.(js|svelte)$/.test(f))) {
      const text = readFileSync(file, 'utf8');
      for (const call of text.matchAll(/\bt\(\s*'([^']+)'/g)) {
        const [group, key] = call[1].split('.');
        if (!en[group]?.[key]) missing.push(`${file}: ${call[1]}`);
      }
      for (const m of text.matchAll(keyPattern)) {
        const [group, key] = m[1].split('.');
        if (groups.includes(group) && !en[group]?.[key]) missing.push(`${file}: ${m[1]}`);
      }
    }
    expect(missing).toEqual([]);
  });

  it('groups keep the order of the group list', () => {
    const order = ['banner', 'boot', 'common', 'crash', 'expired', 'faction', 'files', 'found', 'home', 'ingame',
      'leaderboard', 'live', 'lobbies', 'lobby', 'login', 'mode', 'nav', 'picker', 'play', 'post', 'presence',
      'profile', 'queue', 'settings', 'start', 'terms', 'time', 'toast', 'update', 'vote'];
    expect(groups).toEqual(order.filter((g) => groups.includes(g)));
  });
});

describe('pseudo-locale', () => {
  afterEach(() => {
    cleanup();
    delete TABLES.qps;
    chooseLanguage('en');
  });

  it('no English text of the table shows on any screen', async () => {
    TABLES.qps = pseudoTable();
    chooseLanguage('qps');
    const english = englishParts();
    const seen = [];
    const look = (state) => {
      flushSync();
      const text = document.body.textContent + [...document.querySelectorAll('[alt],[title]')]
        .map((e) => `${e.getAttribute('alt')} ${e.getAttribute('title')}`).join(' ');
      for (const part of english) if (text.includes(part)) seen.push(`${state}: ${part}`);
    };

    const standIn = freshStore({ hold: ['boot'] }, memoryStorage());
    render(App);
    await settle();
    expect(document.body.textContent).toContain(pseudo('TERMS OF USE'));
    look('terms');
    s.termsAccepted = 1;
    s.screen = 'boot';
    look('boot');
    Object.assign(s, { screen: 'boot', boot: { ...s.boot, failed: true, detail: 'X' } });
    look('boot failed');
    for (const login of ['idle', 'waiting', 'done']) {
      Object.assign(s, { screen: 'login', login, loginError: '', player: PLAYER });
      look(`login ${login}`);
    }
    Object.assign(s, { screen: 'app', down: true, status: { queue: { queue: 'ranked_1v1', region: 'eu', since: new Date().toISOString() } } });
    look('frame offline, queued');
    Object.assign(s, { down: false, info: { update: '0.1.28' }, progress: { stage: 'mods', done: 1, total: 2 } });
    look('frame update');
    Object.assign(s, { info: { required: true, version: '0.1.2' }, expired: true });
    look('frame required, expired');
    expect(document.body.textContent).toContain(pseudo('SIGN-IN EXPIRED'));
    expect(standIn).toBeTruthy();
    expect(seen).toEqual([]);
  });
});
