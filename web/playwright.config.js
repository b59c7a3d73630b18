// Screens in Debian's chromium against the built page and the stand-in back end.
import { defineConfig } from '@playwright/test';

export default defineConfig({
  testDir: 'tests/screens',
  testMatch: '*.spec.js',
  workers: 2,
  timeout: 30000,
  reporter: process.env.CI ? 'list' : 'line',
  globalSetup: './tests/screens/build-once.js',
  use: {
    viewport: { width: 1280, height: 820 },
    launchOptions: { executablePath: process.env.KAM_CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] },
  },
});
