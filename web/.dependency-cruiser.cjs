// The page's modules import one way only; .svelte files are read through the Svelte compiler.
module.exports = {
  forbidden: [
    {
      name: 'no-circular',
      severity: 'error',
      comment: 'An import circle in the page: the areas sit above the shared modules, index on top.',
      from: {},
      to: { circular: true },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    includeOnly: '^src/',
  },
};
