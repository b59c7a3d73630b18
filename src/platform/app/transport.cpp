// The transport injected at document start into the main view's own pages.
#include "platform/app/layer.hpp"

namespace app {

const char* const transport_script = R"JS((() => {
  if (window.__KAM_IPC__) return;
  const listeners = new Map();
  let nextId = 1;
  const text = (e) => (typeof e === 'string' ? e : String((e && e.message) || e));
  async function invoke(cmd, args) {
    let answer;
    try {
      const body = JSON.stringify(args === undefined || args === null ? {} : args);
      const r = await fetch('ipc://localhost/' + encodeURIComponent(String(cmd)),
                            { method: 'POST', body, cache: 'no-store' });
      answer = await r.text();
    } catch (e) {
      throw text(e);
    }
    let m = null;
    try { m = JSON.parse(answer); } catch (_) {}
    if (m && typeof m === 'object') {
      if ('ok' in m) return m.ok;
      if (typeof m.err === 'string') throw m.err;
    }
    throw 'malformed answer from the back end';
  }
  async function listen(event, handler) {
    const id = nextId++;
    listeners.set(id, { event, handler });
    try {
      await invoke('plugin:event|listen', { event, handler: id });
    } catch (e) {
      listeners.delete(id);
      throw e;
    }
    return id;
  }
  async function unlisten(event, id) {
    listeners.delete(id);
    return invoke('plugin:event|unlisten', { event, eventId: id });
  }
  function __deliver(event, payload) {
    for (const l of [...listeners.values()]) {
      if (l.event !== event) continue;
      try { l.handler({ event, payload }); } catch (e) { console.error(e); }
    }
  }
  Object.defineProperty(window, '__KAM_IPC__', {
    value: Object.freeze({ invoke, listen, unlisten, __deliver }),
    writable: false, configurable: false, enumerable: false,
  });
})();)JS";

}  // namespace app
