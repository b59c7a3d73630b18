// Lint rules for the page: the recommended sets of JavaScript and Svelte.
import js from '@eslint/js';
import svelte from 'eslint-plugin-svelte';
import globals from 'globals';

export default [
  { ignores: ['dist/**', 'node_modules/**', 'test-results/**'] },
  js.configs.recommended,
  ...svelte.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser } },
    rules: { 'no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }] },
  },
  // `w` holds the store's working sets, which only operations read; no view draws them.
  { files: ['src/lib/store/state.svelte.js'], rules: { 'svelte/prefer-svelte-reactivity': 'off' } },
  // Playwright reads a fixture's needs from its first parameter, so `{}` is how one says none.
  { files: ['tests/screens/**'], rules: { 'no-empty-pattern': 'off' } },
  {
    files: ['tests/**', 'art/**', '*.config.js', '*.cjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
];
