// Player heads while the avatar service cannot be reached: the placeholder head, never the
// browser's broken picture.
import { expect, test } from './helper.js';

const PLAYER = { name: 'Steve_Builder', uuid: 'u1' };
const signedIn = { 'kam.termsAccepted': '1' };

test.use({ avatars: 'down' });

// The picture has drawn and it is the page's own head.
async function expectPlaceholder(img) {
  await expect(img).toBeVisible();
  await expect
    .poll(() => img.evaluate((el) => el.complete && el.naturalWidth > 0 && el.src.startsWith('data:image/svg+xml')))
    .toBe(true);
}

const places = [
  {
    name: 'top bar',
    go: async ({ open }) => open({ resume: PLAYER }),
    head: (page) => page.locator('[data-chip="account"] img'),
  },
  {
    name: 'signed-in card',
    go: async ({ open, page }) => {
      await open();
      await page.getByRole('button', { name: 'SIGN IN WITH MICROSOFT' }).click();
      await expect(page.getByText('SIGNED IN', { exact: true })).toBeVisible();
    },
    head: (page) => page.locator('[data-screen="login"] img.head'),
  },
  {
    name: 'expired dialog',
    go: async ({ open, page }) => {
      await open({ resume: PLAYER }, signedIn, "standIn.site.replies['GET /api/launcher/me'] = kit.httpStatus(401);");
      await expect(page.getByText('SIGN-IN EXPIRED')).toBeVisible();
    },
    head: (page) => page.locator('[data-overlay="expired"] img.head'),
  },
  {
    name: 'settings account card',
    go: async ({ open, page }) => {
      await open({ resume: PLAYER });
      await page.locator('.sidebar').getByText('Settings', { exact: true }).click();
    },
    head: (page) => page.locator('[data-view="settings"] .account img'),
  },
];

for (const place of places) {
  test(`no avatar service: the placeholder head in the ${place.name}`, async ({ page, open, shot }) => {
    await place.go({ page, open });
    await expectPlaceholder(place.head(page));
    await shot(`heads-down-${place.name.replaceAll(' ', '-')}`);
  });
}
