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
    // The match road: offer, vote, start, in game, result, rejoin.
    const now = Date.now();
    const match = { matchId: 'm', state: 'RUNNING', ranked: true, mode: '1v1', map: 'x', region: 'eu', instance: 'a',
      players: [{ name: PLAYER.name, team: 1 }, { name: 'o', team: 2 }], startedAt: new Date(now).toISOString() };
    Object.assign(s, { expired: false, info: {}, progress: null, crash: null, post: null, gameRunning: false,
      status: { offer: { id: 'o', players: 2, queue: 'ranked_1v1', mode: '1v1', region: 'eu' } } });
    look('match found');
    s.status = { offer: { id: 'o', phase: 'vote', candidates: [{ folder: 'x' }], fogVotes: { on: 0, off: 0 } } };
    look('vote');
    s.status = { match };
    look('starting');
    Object.assign(s, { run: { matchId: 'm', at: 0, readyAt: 0, filesAt: 0, gameAt: 0, connectedAt: 0 }, gameRunning: true });
    look('in game');
    Object.assign(s, { status: {}, run: null, gameRunning: false, post: { matchId: 'm', winner: true, ranked: true, players: [] } });
    look('result ranked');
    s.post = { matchId: 'm', ranked: false, players: [{ name: PLAYER.name, team: 1, faction: 'villagers' }] };
    look('result casual');
    Object.assign(s, { post: null, status: { match }, crash: { at: now, matchId: 'm', left: true } });
    look('rejoin left');
    s.crash = { at: now, matchId: 'm' };
    look('rejoin crashed');
    expect(standIn).toBeTruthy();
    expect(seen).toEqual([]);
  });
});
