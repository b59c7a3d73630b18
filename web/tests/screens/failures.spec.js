// A game that fails outside a match: the notice, its log, and back to the play screen.
import { expect, test } from './helper.js';
import { PLAYER } from '../support/standin.js';

test('free play killed from outside: GAME CRASHED, its log, CONTINUE', async ({ page, open, shot }) => {
  await open({ resume: PLAYER }, { 'kam.termsAccepted': '1', 'kam.region': '"eu"' }, 'for (const m of standIn.site.maps) delete m.image;');
  await expect(page.locator('.app')).toBeVisible();
  await page.getByTestId('freeplay').click();
  await expect.poll(() => page.evaluate(() => window.__standin.callsOf('play').length)).toBe(1);
  await page.evaluate(() => {
    window.__standin.world.game = false;
    window.__standin.emit('game-exit', 137);
  });
  const o = page.locator('[data-overlay="game-crash"]');
  await expect(o.getByRole('heading', { name: 'GAME CRASHED' })).toBeVisible();
  await shot('free-play-crashed');
  await o.getByRole('button', { name: 'CRASH LOG' }).click();
  await expect(page.getByText('Opened the game’s log folder.')).toBeVisible();
  expect(await page.evaluate(() => window.__standin.callsOf('open'))).toEqual([{ target: expect.stringMatching(/\/logs$/) }]);
  await o.getByRole('button', { name: 'CONTINUE' }).click();
  await expect(o).toHaveCount(0);
});
