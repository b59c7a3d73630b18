// The window layer injects its transport as `window.__KAM_IPC__` into the main view only
// (see src/platform/app/bridge_protocol.md). Tests put their own in its place.
let standIn = null;

export function setTransport(transport) {
  standIn = transport;
}

export function transport() {
  return standIn ?? globalThis.__KAM_IPC__ ?? null;
}
