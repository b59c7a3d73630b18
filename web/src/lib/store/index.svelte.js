// The one store of the page: its state, its shared views and every operation.
export { s, w, resetState, initialState } from './state.svelte.js';
export * from './core.svelte.js';
export { view, context } from './view.svelte.js';
export * from './boot.svelte.js';
export * from './frame.svelte.js';
export * from './match.svelte.js';
export * from './match-view.svelte.js';
export * from './lobby.svelte.js';
export * from './live.svelte.js';
export * from './profile.svelte.js';
export * from './settings.svelte.js';
export * from './presence.svelte.js';
