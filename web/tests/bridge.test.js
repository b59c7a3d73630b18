// The page, its stand-in back end and the back end hold to one description of the bridge,
// src/shell/command/bridge.json (the build writes the back end's decoders from it; its test
// holds the C++ rows to it).
import { describe, expect, it } from 'vitest';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import BRIDGE from '../../src/shell/command/bridge.json' with { type: 'json' };
import { STAGE_STEPS } from '../src/lib/tables.js';
import { RAM_MAX, RAM_MIN, RAM_RECOMMENDED } from '../src/lib/settings-rules.js';
import { SETTINGS } from '../src/lib/settings.js';
import CALLS from '../../tests/fixtures/bridge/calls.json' with { type: 'json' };
import { BRIDGE_MISFITS, callMisfit, createStandIn, eventMisfit } from './support/standin.js';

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

// The stand-in answers calls as the back end does: the shared table of calls, which the back
// end's decoder answers too (tests/unit/dispatch_test.cpp), and the window layer's own refusals.
describe('the stand-in holds calls and events to the bridge', () => {
  it.each(CALLS.calls.map((c) => [c.command, c.args, c.refusal]))('%s %j', (cmd, args, refusal) => {
    expect(callMisfit(cmd, args)).toBe(refusal);
  });

  it.each([
    ['Open', { target: 'https://x' }, 'command Open not found'],
    ['stop_game', [], 'command stop_game: the arguments must be a JSON object'],
  ])('%s %j', (cmd, args, refusal) => {
    expect(callMisfit(cmd, args)).toBe(refusal);
  });

  it('keeps the back end\'s refusal of a call the page made', async () => {
    await createStandIn().invoke('ping', { host: true });
    expect(BRIDGE_MISFITS.splice(0)).toEqual(['invalid args `host` for command ping: expected a string, got true']);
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
