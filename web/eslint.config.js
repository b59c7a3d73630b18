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
  },
  {
    files: ['tests/**', 'art/**', '*.config.js', '*.cjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
];
