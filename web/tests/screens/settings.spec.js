// The settings screen as a player sees it.
import { expect, test } from './helper.js';

const me = { name: 'Steve_Builder', uuid: 'u-me', rank: 'Gold', points: 1240, optOut: false, wins: 31, losses: 22 };

async function openSettings(page) {
  await page.locator('.sidebar').getByText('Settings', { exact: true }).click();
  return page.locator('[data-view="settings"]');
}

test('settings at their defaults', async ({ page, open, shot }) => {
  await open({ resume: me, site: { player: me }, answers: { pack_counts: [1, 0, 12] } });
  const view = await openSettings(page);
  await expect(view).toContainText('LAUNCHER V0.1.27 · KAM 0.9.3');
  await expect(view).toContainText('SETTINGS');
  await expect(view).toContainText('✓ SAVED AUTOMATICALLY');
  await expect(view.locator('.ram')).toHaveText('6 GB');
  await expect(view.locator('.scale')).toContainText('6 GB · RECOMMENDED');
  await expect(view.locator('.cell')).toHaveCount(15);
  await expect(view.locator('.chip .big')).toHaveText(['720p', '900p', '1080p', '1440p', 'EU', 'NA']);
  // The latency, or "—" while the region has not answered.
  await expect(view.locator('.region .small').first()).toHaveText(/^(\d+|—) MS$/);
  await expect(view.locator('.count')).toHaveText(['1 FILE', '0 PACKS', '12 PACKS']);
  await expect(view.locator('.path')).toHaveText('/home/player/.local/share/kam-launcher/game');
  await expect(view.locator('select.language')).toBeDisabled();
  await expect(view).toContainText('More languages are coming.');
  await expect(view.getByRole('button', { name: 'CHANGE' })).toBeEnabled();
  await expect(view.locator('.toggle .state')).toHaveText(['OFF', 'ON', 'ON', 'ON']);
  await expect(view).toContainText('Ranked keeps only the launcher’s default mods.');
  await expect(view).toContainText('MICROSOFT ACCOUNT');
  await shot('settings-defaults');
});

test('settings changed: most memory, 1440p, toggles off, another region', async ({ page, open, shot }) => {
  await open({ resume: me, site: { player: { ...me, optOut: true } } });
  const view = await openSettings(page);
  await view.locator('.cell').last().click();
  await expect(view.locator('.ram')).toHaveText('16 GB');
  await expect(view.locator('.scale')).toContainText('MORE THAN NEEDED');
  await view.getByRole('button', { name: /1440p/ }).click();
  await view.locator('.toggle').nth(0).click();
  await view.locator('.toggle').nth(1).click();
  await view.locator('.toggle').nth(2).click();
  await view.locator('.region').nth(1).click();
  await expect(view.locator('.toggle .state')).toHaveText(['ON', 'OFF', 'OFF', 'OFF']);
  const stored = await page.evaluate(() => ['ram', 'res', 'fullscreen', 'closeOnLaunch', 'discordPresence', 'defRegion', 'region']
    .map((k) => localStorage.getItem(`kam.${k}`)));
  expect(stored).toEqual(['16', '"2560 × 1440"', 'true', 'false', 'false', '"na"', '"na"']);
  const last = await page.evaluate(() => window.__standin.callsOf('set_presence').at(-1));
  expect(last).toEqual({ status: null });
  await shot('settings-changed');
});

test('settings: too little memory and a move under way', async ({ page, open, shot }) => {
  await open({ resume: me, site: { player: me }, hold: ['move_game'] }, { 'kam.termsAccepted': '1', 'kam.ram': '3' });
  const view = await openSettings(page);
  await expect(view.locator('.scale')).toContainText('TOO LOW · MAY CRASH');
  await view.getByRole('button', { name: 'CHANGE' }).click();
  await expect(view.getByRole('button', { name: 'MOVING…' })).toBeDisabled();
  await shot('settings-moving');
  await page.evaluate(() => window.__standin.release('move_game', null));
  await expect(view.getByRole('button', { name: 'CHANGE' })).toBeEnabled();
});

test('settings: repair goes through the boot screen, its retry repairs again, back to play', async ({ page, open, shot }) => {
  await open({ resume: me, site: { player: me } });
  const view = await openSettings(page);
  await page.evaluate(() => window.__standin.hold('install'));
  await view.getByRole('button', { name: 'REPAIR' }).click();
  await expect(page.locator('[data-screen="boot"]')).toContainText('VERIFYING GAME FILES');
  await expect(page.locator('[data-screen="boot"]')).toContainText('STEP 2 / 5');
  await shot('settings-repairing');
  await page.evaluate(() => window.__standin.refuse('install', 'No space left on device'));
  await expect(page.locator('[data-screen="boot"]')).toContainText('NO SPACE LEFT ON DEVICE');
  await expect(page.locator('[data-screen="boot"]')).toContainText('SOMETHING WENT WRONG');
  await shot('settings-repair-failed');
  await page.getByRole('button', { name: 'RETRY' }).click();
  await expect(page.locator('[data-screen="boot"]')).toContainText('VERIFYING GAME FILES');
  await page.evaluate(() => window.__standin.release('install'));
  await expect(page.locator('.app')).toBeVisible();
  await expect(page.locator('[data-view="play"]')).toBeVisible();
  expect(await page.evaluate(() => window.__standin.names().filter((n) => n === 'boot').length)).toBe(1);
});
