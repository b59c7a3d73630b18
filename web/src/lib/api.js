// The page's side of the back end: command calls, events and operations on its own window.
import { transport } from './transport.js';

// Whatever went wrong, the page sees one string: the back end's message, or ours.
function message(reason) {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  try {
    return JSON.stringify(reason) ?? String(reason);
  } catch {
    return String(reason);
  }
}

// Calls a command with one object of named arguments. Resolves with one JSON value (null when
// the command answers nothing); rejects with the bare message string.
export async function invoke(cmd, args = {}) {
  const t = transport();
  if (!t) throw 'the back end is not reachable from this page';
  try {
    const value = await t.invoke(cmd, args ?? {});
    return value === undefined ? null : value;
  } catch (reason) {
    throw message(reason);
  }
}

// Registers `handler` for the back-end event `event`; it receives {event, payload}.
// Resolves with a function that removes the listener again.
export async function listen(event, handler) {
  const t = transport();
  if (!t) throw 'the back end is not reachable from this page';
  let id;
  try {
    id = await t.listen(event, handler);
  } catch (reason) {
    throw message(reason);
  }
  return () => unlisten(event, id);
}

export async function unlisten(event, id) {
  const t = transport();
  if (!t) return;
  try {
    await t.unlisten(event, id);
  } catch (reason) {
    throw message(reason);
  }
}

// Operations on the page's own window; the layer acts on the calling window.
const windowCommand = (name, args = {}) => invoke(`plugin:window|${name}`, args);

export const appWindow = {
  hide: () => windowCommand('hide'),
  show: () => windowCommand('show'),
  setFocus: () => windowCommand('set_focus'),
  close: () => windowCommand('close'),
  // 'critical' or 'informational' asks for the player's attention; null withdraws the request.
  requestUserAttention: (kind) => {
    if (kind !== null && kind !== 'critical' && kind !== 'informational') {
      return Promise.reject(`unknown attention kind: ${message(kind)}`);
    }
    return windowCommand('request_user_attention', { value: kind });
  },
};
