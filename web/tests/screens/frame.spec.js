import { expect, test } from './helper.js';

test('the page starts and reaches the application screen', async ({ page, open, shot }) => {
  await open({ resume: { name: 'Steve_Builder', uuid: 'u1' } });
  await expect(page.locator('.app')).toBeVisible();
  await shot('frame-online');
});
