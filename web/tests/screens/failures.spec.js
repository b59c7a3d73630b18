// A game that ends outside a match, however it ended: back to the play screen, no notice.
import { expect, test } from './helper.js';
import { PLAYER } from '../support/standin.js';

for (const payload of [137, null]) {
  test(`free play ending with ${payload}: the play screen again, no crash notice`, async ({ page, open, shot }) => {
    await open({ resume: PLAYER }, { 'kam.termsAccepted': '1', 'kam.region': '"eu"' }, 'for (const m of standIn.site.maps) delete m.image;');
    await expect(page.locator('.app')).toBeVisible();
    await page.getByTestId('freeplay').click();
    await expect.poll(() => page.evaluate(() => window.__standin.callsOf('play').length)).toBe(1);
    await expect(page.getByTestId('play')).toContainText('SOLO GAME OPEN');
    await page.evaluate((code) => {
      window.__standin.world.game = false;
      window.__standin.emit('game-exit', code);
    }, payload);
    await expect(page.getByTestId('play')).toContainText('PLAY ONLINE');
    await expect(page.getByTestId('freeplay')).toBeEnabled();
    await expect(page.getByRole('alertdialog')).toHaveCount(0);
    await expect(page.getByText('GAME CRASHED')).toHaveCount(0);
    if (payload !== null) await shot('free-play-ended');
  });
}
