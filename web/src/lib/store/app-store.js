// The one store of the page, `AppStore`: its state `s`, its view values and its operations are
// its members. The root view holds it whole; screens import the members they use by name.
export * as AppStore from './index.svelte.js';
