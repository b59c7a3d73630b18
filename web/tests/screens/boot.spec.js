import { expect, test } from './helper.js';

test('terms: the dialog, then I ACCEPT leads to the boot screen', async ({ page, open, shot }) => {
  await open({ hold: ['boot'] }, {});
  const dialog = page.getByRole('dialog');
  await expect(dialog.getByText('TERMS OF USE', { exact: true })).toBeVisible();
  await expect(dialog.getByText(/We never sell your data\./)).toBeVisible();
  for (const name of ['READ THE TERMS', 'QUIT', 'I ACCEPT']) await expect(page.getByRole('button', { name, exact: true })).toBeVisible();
  await shot('terms');
  await page.getByRole('button', { name: 'I ACCEPT' }).click();
  await expect(page.getByText('CONNECTING TO KARROWMERE.EXAMPLE')).toBeVisible();
  await expect(page.getByText('Updating launcher… 0%')).toBeVisible();
  await expect(page.getByText('STEP 1 / 5')).toBeVisible();
  await expect(page.getByRole('img', { name: 'Karrowmere' })).toBeVisible();
  await shot('boot-connecting');
  expect(await page.evaluate(() => localStorage.getItem('kam.termsAccepted'))).toBe('1');
});

test('boot at 80 % of the libraries: the step of the stage and the file count', async ({ page, open, shot }) => {
  await open({ hold: ['install'] });
  await expect(page.getByText('CONNECTING TO KARROWMERE.EXAMPLE')).toBeVisible();
  await page.waitForFunction(() => window.__standin.held.install?.length === 1);
  await page.evaluate(() => window.__standin.emit('progress', { stage: 'libraries', done: 800, total: 1000, downloading: true }));
  await expect(page.getByText('Downloading Minecraft 1.20.1… 80%')).toBeVisible();
  await expect(page.getByText('STEP 3 / 5')).toBeVisible();
  await expect(page.getByText('800 / 1,000 FILES')).toBeVisible();
  // (step 2 + 0.8) / 5
  await expect(page.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '56');
  await expect(page.getByRole('button', { name: 'RETRY' })).toHaveCount(0);
  await shot('boot-80');
});

test('boot updating the launcher: versions and the download bar', async ({ page, open, shot }) => {
  await open({ boot: { update: '0.1.28' } });
  await expect(page.getByText('V0.1.27 → V0.1.28')).toBeVisible();
  await page.evaluate(() => window.__standin.emit('update-progress', { done: 3, total: 4 }));
  await expect(page.getByText('Updating launcher… 75%')).toBeVisible();
  await shot('boot-updating');
});

test('boot reinstalling a damaged launcher', async ({ page, open, shot }) => {
  await open({ boot: { tampered: true } });
  await expect(page.getByText('LAUNCHER FILES DAMAGED · REINSTALLING')).toBeVisible();
  expect(await page.evaluate(() => localStorage.getItem('kam-repaired'))).toBe('0.1.27');
  await shot('boot-reinstalling');
});

test('boot failed: the message upper-cased in red, in the pixel font, and RETRY', async ({ page, open, shot }) => {
  await open({ fail: { boot: 'Could not resolve host: karrowmere.example' } });
  await expect(page.getByText('SOMETHING WENT WRONG')).toBeVisible();
  const detail = page.getByText("CAN'T REACH KARROWMERE.EXAMPLE · COULD NOT RESOLVE HOST: KARROWMERE.EXAMPLE", { exact: true });
  await expect(detail).toBeVisible();
  await expect(detail).toHaveCSS('color', 'rgb(255, 106, 77)');
  await expect(detail).toHaveCSS('font-family', /^Silkscreen/);
  await expect(page.getByRole('button', { name: 'RETRY' })).toBeVisible();
  await shot('boot-failed');
  await page.evaluate(() => delete window.__standin.fail.boot);
  await page.getByRole('button', { name: 'RETRY' }).click();
  await expect(page.locator('[data-screen="login"]')).toBeVisible();
});
