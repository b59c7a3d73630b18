// The page, its stand-in back end and the back end hold to one description of the bridge,
// src/shell/command/bridge.json (the back end's decoder reads it; its test holds the C++ rows
// to it).
import { describe, expect, it } from 'vitest';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import BRIDGE from '../../src/shell/command/bridge.json' with { type: 'json' };
import { STAGE_STEPS } from '../src/lib/tables.js';
import { RAM_MAX, RAM_MIN, RAM_RECOMMENDED } from '../src/lib/settings-rules.js';
import { SETTINGS } from '../src/lib/settings.js';
import { callMisfit, createStandIn, eventMisfit } from './support/standin.js';

const SRC = new URL('../src/', import.meta.url).pathname;

function sources(dir = SRC) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(js|svelte)$/.test(name) ? [{ path: path.slice(SRC.length), text: readFileSync(path, 'utf8') }] : [];
  });
}

// Each `invoke('name', { key: ... })` of the page: the name and the keys written in the call.
function invokeCalls() {
  const calls = [];
  for (const { path, text } of sources()) {
    for (const m of text.matchAll(/\binvoke\(\s*'([^']+)'\s*(?:,\s*(\{[^}]*\}|\w+))?/g)) {
      const keys = m[2]?.startsWith('{') ? [...m[2].matchAll(/[{,]\s*(\w+)\s*(?=[:,}])/g)].map((k) => k[1]) : [];
      calls.push({ path, name: m[1], keys });
    }
  }
  return calls.filter((c) => !c.name.startsWith('plugin:'));
}

const commands = Object.keys(BRIDGE.commands).sort();

describe('the bridge', () => {
  it('is called by the page with described commands and declared arguments only', () => {
    const calls = invokeCalls();
    for (const c of calls) {
      expect(commands, `${c.path} calls ${c.name}`).toContain(c.name);
      for (const key of c.keys) expect(Object.keys(BRIDGE.commands[c.name].args), `${c.path}: ${c.name}`).toContain(key);
    }
    expect([...new Set(calls.map((c) => c.name))].sort()).toEqual(commands);
  });

  it('has its events listened to by the page, and no others', () => {
    const heard = sources().flatMap(({ text }) => [...text.matchAll(/\blisten\(\s*'([^']+)'/g)].map((m) => m[1]));
    expect([...new Set(heard)].sort()).toEqual(Object.keys(BRIDGE.events).sort());
  });

  it("gives a boot step to every stage but the closing 'done'", () => {
    expect(Object.keys(STAGE_STEPS).sort()).toEqual(BRIDGE.stages.filter((s) => s !== 'done').sort());
  });

  it('is answered in full by the stand-in back end', () => {
    expect(createStandIn().commands().sort()).toEqual(commands);
  });

  it("keeps the page's memory setting inside the range the game is given", () => {
    const [least, most] = BRIDGE.types.Opts.ram_range;
    expect(RAM_MIN).toBeGreaterThanOrEqual(least);
    expect(RAM_MAX).toBeLessThanOrEqual(most);
    expect(SETTINGS.ram.fallback).toBe(RAM_RECOMMENDED);
    for (const [v, ok] of [[RAM_MIN - 1, false], [RAM_MIN, true], [RAM_MAX, true], [RAM_MAX + 1, false], [4.5, false]]) {
      expect(SETTINGS.ram.valid(v), String(v)).toBe(ok);
    }
  });
});

// The stand-in's check refuses what the back end's decoder refuses.
describe('the stand-in holds calls and events to the bridge', () => {
  const opts = { ram: 6, width: 1920, height: 1080, fullscreen: false };
  const CALLS = [
    ['api', { method: 'GET', path: '/api/launcher/me', body: null }, null],
    ['api', { method: 'GET' }, 'api: missing path'],
    ['api', { method: 'GET', path: '/x', extra: 1 }, 'api: undeclared argument extra'],
    ['Open', { target: 'https://x' }, 'Open: not a command of the bridge'],
    ['play', { host: 'h', port: 25565, ranked: true, opts, join: 'ABCD1234' }, null],
    ['play', { opts: [4, 0, 0, false] }, null],
    ['play', { opts: [4, 0, 0, false, true, 1] }, 'play: opts is not Opts: [4,0,0,false,true,1]'],
    ['play', { port: 70000 }, 'play: port is not u16: 70000'],
    ['play', { opts: { ...opts, ram: 4.5 } }, 'play: opts is not Opts: {"ram":4.5,"width":1920,"height":1080,"fullscreen":false}'],
    ['play', { opts: { ...opts, tutorial: null } }, 'play: opts is not Opts: {"ram":6,"width":1920,"height":1080,"fullscreen":false,"tutorial":null}'],
    ['set_presence', { status: { details: 'Online', state: null, party: [1, 2], buttons: [['a', 'https://b']] } }, null],
    ['set_presence', { status: ['Lobby', null, null, []] }, null],
    ['set_presence', { status: { details: 'x', party: [1], buttons: [] } }, 'set_presence: status is not Status: {"details":"x","party":[1],"buttons":[]}'],
    ['boot', { quick: 'yes' }, 'boot: quick is not bool: "yes"'],
  ];
  it.each(CALLS)('%s %j', (cmd, args, misfit) => {
    expect(callMisfit(cmd, args)).toBe(misfit);
  });

  const EVENTS = [
    ['progress', { stage: 'forge libraries', done: 1, total: 2, downloading: true }, null],
    ['progress', { stage: 'natives', done: 1, total: 2, downloading: true }, 'progress: payload {"stage":"natives","done":1,"total":2,"downloading":true}'],
    ['update-progress', { done: 3, total: null }, null],
    ['game-exit', 137, null],
    ['game-exit', 'crash', 'game-exit: payload "crash"'],
    ['game-stopped', null, 'game-stopped: not an event of the bridge'],
  ];
  it.each(EVENTS)('%s %j', (event, payload, misfit) => {
    expect(eventMisfit(event, payload)).toBe(misfit);
  });
});
