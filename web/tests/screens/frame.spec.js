import { expect, test } from './helper.js';

const PLAYER = { name: 'Steve_Builder', uuid: 'u1' };
const signedIn = { 'kam.termsAccepted': '1' };

test('frame online: tabs, status block, servers online, account', async ({ page, open, shot }) => {
  await open({ resume: PLAYER });
  for (const name of ['Play', 'Live games', 'Custom lobbies', 'Profile', 'Leaderboard', 'Settings']) {
    await expect(page.locator('.sidebar').getByText(name, { exact: true })).toBeVisible();
  }
  await expect(page.getByText('SERVERS ONLINE')).toBeVisible();
  await expect(page.getByText('KAM 0.9.3 · READY')).toBeVisible();
  await expect(page.getByText('FORGE 47.4.0 · JAVA 17')).toBeVisible();
  await expect(page.getByText('MICROSOFT ACCOUNT')).toBeVisible();
  await expect(page.locator('[data-banner]')).toHaveCount(0);
  await shot('frame-online');
  await page.getByRole('button', { name: 'Settings' }).click();
  await expect(page.locator('[data-view="settings"]')).toBeVisible();
});

test('frame queued: the queue box with its time and line', async ({ page, open, shot }) => {
  await open({ resume: PLAYER }, signedIn, "standIn.site.queue('ranked_1v1', 'eu', new Date(Date.now() - 75000).toISOString());");
  const box = page.locator('[data-box="queue"]');
  await expect(box.getByText('IN QUEUE', { exact: true })).toBeVisible();
  await expect(box.getByText('Ranked · Europe · 2 in queue')).toBeVisible();
  await expect(box.getByText(/^1:1\d$/)).toBeVisible();
  await shot('frame-queued');
  await box.getByRole('button', { name: 'CANCEL' }).click();
  await expect(page.getByRole('status')).toHaveText('Left the queue.');
  await expect(box).toHaveCount(0);
  await shot('frame-toast');
});

test('frame offline: the chip, the banner, RETRY checks again', async ({ page, open, shot }) => {
  await open({ resume: PLAYER }, signedIn, "standIn.site.replies['GET /api/launcher/me'] = kit.httpStatus(502);");
  // The play button's sub-line says it too; the chip is the frame's.
  await expect(page.locator('[data-chip="status"]').getByText('SERVERS OFFLINE')).toBeVisible();
  const banner = page.locator('[data-banner="offline"]');
  await expect(banner.getByText('SERVERS ARE OFFLINE')).toBeVisible();
  await shot('frame-offline');
  await banner.getByRole('button', { name: 'RETRY' }).click();
  await expect(page.getByRole('status')).toHaveText('Checking again…');
});

const BANNERS = [
  ['required', { boot: { required: true } }, '', 'UPDATE REQUIRED', 'This launcher (V0.1.27) is too old for the network. Restart it to update.', 'RESTART'],
  ['punishment', {}, "standIn.site.status.punishment = { type: 'queue_ban' };", 'QUEUE BAN', 'No reason given.', null],
  ['launcher', { boot: { update: '0.1.28' }, resume: PLAYER }, '', 'UPDATE AVAILABLE', 'Launcher V0.1.28 is out. Restart the launcher to install it.', 'RESTART'],
];

for (const [name, options, setup, title, body, button] of BANNERS) {
  test(`banner ${name}`, async ({ page, open, shot }) => {
    // An update found at start would be installed first; the frame sees it from the quick check.
    const quick = options.boot ? `standIn.answers.boot = (a) => a?.quick ? { ...standIn.world.boot, ...${JSON.stringify(options.boot)} } : { ...standIn.world.boot };` : '';
    await open({ resume: PLAYER }, signedIn, `${setup}\n${quick}`);
    if (options.boot) await page.clock.fastForward(60000);
    const banner = page.locator('[data-banner]');
    await expect(banner.getByText(title, { exact: true })).toBeVisible();
    await expect(banner.getByText(body)).toBeVisible();
    await expect(banner.getByRole('button')).toHaveCount(button ? 1 : 0);
    await shot(`frame-banner-${name}`);
  });
}

test('banner mods: a changed mod list, and the toast over the expired overlay', async ({ page, open, shot }) => {
  await open({ resume: PLAYER });
  await expect(page.getByText('SERVERS ONLINE')).toBeVisible();
  await page.evaluate(() => {
    window.__standin.site.ver.mods[1].sha256 = '3'.repeat(64);
  });
  await page.clock.fastForward(60000);
  await expect(page.getByText('A game mod update is out. Restart the launcher to install it.')).toBeVisible();
  await shot('frame-banner-mods');
  // A toast raised just before the sign-in expires still shows above the overlay.
  await page.evaluate(() => {
    window.__standin.site.queue('unranked_2v2', 'na');
    window.__standin.site.replies['DELETE /api/launcher/queue'] = window.__kam.httpStatus(409, { error: 'Queue is closed.' });
  });
  await page.clock.fastForward(2000);
  await page.evaluate(() => {
    window.__standin.site.replies['GET /api/launcher/me'] = window.__kam.httpStatus(401);
  });
  await page.locator('[data-box="queue"]').getByRole('button', { name: 'CANCEL' }).click();
  await page.clock.fastForward(2100);
  await expect(page.getByText('SIGN-IN EXPIRED')).toBeVisible();
  const toast = page.getByRole('status');
  await expect(toast).toHaveText('Queue is closed.');
  // Hold the page clock, so the toast is still there for the picture. On a busy machine the
  // time read may be past before the hold lands: read it again then.
  for (let tries = 1; ; tries++) {
    try {
      await page.clock.pauseAt(await page.evaluate(() => Date.now() + 300));
      break;
    } catch (error) {
      if (tries === 5) throw error;
    }
  }
  const z = await toast.evaluate((el) => Number(getComputedStyle(el).zIndex));
  const veil = await page.locator('[data-overlay="expired"]').evaluate((el) => Number(getComputedStyle(el).zIndex));
  expect(z).toBeGreaterThan(veil);
  await shot('frame-toast-over-overlay');
});
