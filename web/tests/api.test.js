import { afterEach, describe, expect, it } from 'vitest';
import { appWindow, invoke, listen } from '../src/lib/api.js';
import { setTransport } from '../src/lib/transport.js';

// A stand-in for the window layer's transport: records calls, answers from a script.
function standIn(answer = () => null) {
  const calls = [];
  const handlers = new Map();
  let nextId = 1;
  return {
    calls,
    handlers,
    invoke(cmd, args) {
      calls.push([cmd, args]);
      return Promise.resolve().then(() => answer(cmd, args));
    },
    listen(event, handler) {
      calls.push(['listen', event]);
      const id = nextId++;
      handlers.set(id, { event, handler });
      return Promise.resolve(id);
    },
    unlisten(event, id) {
      calls.push(['unlisten', event, id]);
      handlers.delete(id);
      return Promise.resolve(null);
    },
    deliver(event, payload) {
      for (const h of handlers.values()) if (h.event === event) h.handler({ event, payload });
    },
  };
}

afterEach(() => {
  setTransport(null);
  delete globalThis.__KAM_IPC__;
});

describe('invoke', () => {
  it('sends the command with its named arguments and resolves with the one value', async () => {
    const t = standIn((cmd, args) => (cmd === 'ping' ? { cmd, host: args.host } : null));
    setTransport(t);
    await expect(invoke('ping', { host: 'eu.example' })).resolves.toEqual({
      cmd: 'ping', host: 'eu.example',
    });
    await expect(invoke('game_dir')).resolves.toBeNull();
    expect(t.calls).toEqual([['ping', { host: 'eu.example' }], ['game_dir', {}]]);
  });

  it('gives null for a command that answers nothing', async () => {
    setTransport(standIn(() => undefined));
    await expect(invoke('stop_game')).resolves.toBeNull();
  });

  it.each([
    ['a bare message', 'not available', 'not available'],
    ['a message with quotes and lines', 'bad "x"\nline 2', 'bad "x"\nline 2'],
    ['an Error', new Error('connection lost'), 'connection lost'],
    ['an object', { code: 7 }, '{"code":7}'],
    ['undefined', undefined, 'undefined'],
  ])('rejects with a string for %s', async (_, reason, text) => {
    setTransport(standIn(() => { throw reason; }));
    const got = await invoke('boot').then(() => 'resolved', (r) => r);
    expect(typeof got).toBe('string');
    expect(got).toBe(text);
  });

  it('rejects with a string when no transport was injected', async () => {
    const got = await invoke('boot').catch((r) => r);
    expect(typeof got).toBe('string');
  });

  it('uses the transport the window layer injected', async () => {
    globalThis.__KAM_IPC__ = standIn(() => '/home/p/game');
    await expect(invoke('game_dir')).resolves.toBe('/home/p/game');
  });
});

describe('listen', () => {
  it('delivers events to the handler until it is removed', async () => {
    const t = standIn();
    setTransport(t);
    const seen = [];
    const stop = await listen('progress', (e) => seen.push(e));
    t.deliver('progress', { stage: 'files', done: 1, total: 2 });
    t.deliver('game-exit', null);
    await stop();
    t.deliver('progress', { stage: 'done', done: 2, total: 2 });
    expect(seen).toEqual([{ event: 'progress', payload: { stage: 'files', done: 1, total: 2 } }]);
    expect(t.calls).toEqual([['listen', 'progress'], ['unlisten', 'progress', 1]]);
  });

  it('rejects with a string when the registration is refused', async () => {
    const t = standIn();
    t.listen = () => Promise.reject(new Error('not allowed'));
    setTransport(t);
    await expect(listen('progress', () => {})).rejects.toBe('not allowed');
  });
});

describe('window operations', () => {
  it.each([
    ['hide', () => appWindow.hide(), 'plugin:window|hide', {}],
    ['show', () => appWindow.show(), 'plugin:window|show', {}],
    ['setFocus', () => appWindow.setFocus(), 'plugin:window|set_focus', {}],
    ['close', () => appWindow.close(), 'plugin:window|close', {}],
    ['attention on', () => appWindow.requestUserAttention('critical'),
      'plugin:window|request_user_attention', { value: 'critical' }],
    ['attention off', () => appWindow.requestUserAttention(null),
      'plugin:window|request_user_attention', { value: null }],
  ])('%s calls the framework command', async (_, op, cmd, args) => {
    const t = standIn();
    setTransport(t);
    await op();
    expect(t.calls).toEqual([[cmd, args]]);
  });

  it('refuses an unknown attention kind without calling the back end', async () => {
    const t = standIn();
    setTransport(t);
    await expect(appWindow.requestUserAttention('loud')).rejects.toBeTypeOf('string');
    expect(t.calls).toEqual([]);
  });

  it('passes a refusal of the back end on as its message', async () => {
    setTransport(standIn(() => { throw 'plugin:window|hide not allowed on window "msa"'; }));
    await expect(appWindow.hide()).rejects.toBe('plugin:window|hide not allowed on window "msa"');
  });
});
