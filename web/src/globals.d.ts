// The project site's origin, written in by the build (vite.config.js `define`).
declare const __SITE_ORIGIN__: string | undefined;
