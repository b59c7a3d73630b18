// The one store of the page, from the bottom up: the state, the shared operations, the areas,
// and the start-up above them all. Every screen imports from here.
export { s, w, resetState, initialState } from './state.svelte.js';
export * from './core.svelte.js';
export { view, viewModel } from './view.svelte.js';
export * from './presence.svelte.js';
export * from './game.svelte.js';
export * from './updates.svelte.js';
export * from './tabs.svelte.js';
export * from './boot.svelte.js';
export * from './frame.svelte.js';
export * from './match.svelte.js';
export * from './match-view.svelte.js';
export * from './lobby.svelte.js';
export * from './live.svelte.js';
export * from './profile.svelte.js';
export * from './settings.svelte.js';
export * from './app.svelte.js';
