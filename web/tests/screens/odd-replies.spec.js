// Site replies with values of the wrong type: the screens draw with their fallbacks and
// nothing throws or reads "[object Object]".
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from './helper.js';

const shots = process.env.KAM_PAGE_SHOTS || fileURLToPath(new URL('../../../build/page-shots', import.meta.url));

const PLAYER = { name: 'Steve_Builder', uuid: 'u1', rank: 'Gold', points: 1240, rankedUnlocked: true };

const cases = [
  {
    name: 'play screen with counts sent as objects',
    setup: `standIn.site.stats = { online: { n: 128 }, inQueue: { n: 6 } };`,
    check: async (page) => {
      await expect(page.getByTestId('online')).toHaveText('— PLAYERS ONLINE');
      await expect(page.getByTestId('inqueue')).toHaveText('— IN QUEUE');
    },
  },
  {
    name: 'live tab with players that are no list',
    setup: `standIn.site.live = [
      { matchId: 'a', map: 'ashen_pass', mode: '1v1', ranked: false, region: 'eu', spectators: 1, players: 'not-a-list' },
      { matchId: 'b', map: { folder: 'x' }, mode: 7, ranked: false, region: { r: 1 }, spectators: { n: 2 }, maxSpectators: { n: 3 },
        players: [null, { name: { n: 1 }, team: 1 }, { name: 'Bo', team: 2, points: 'high' }] }];`,
    check: async (page) => {
      await page.locator('button.tab', { hasText: 'Live games' }).click();
      await expect(page.getByText('2 MATCHES LIVE · 1 WATCHING')).toBeVisible();
      const cards = page.locator('.card');
      await expect(cards).toHaveCount(2);
      await expect(cards.nth(0)).toContainText('ASHEN PASS');
      await expect(cards.nth(1)).toContainText('0 WATCHING');
      await expect(cards.nth(1).locator('.pname')).toHaveText(['', 'Bo']);
    },
  },
  {
    name: 'lobby room with odd members and a huge capacity',
    setup: `standIn.site.enterLobby({ id: 'lob-1', code: 'K7Q2ZD', now: new Date().toISOString(), hostUuid: 'u1', size: 2,
      capacity: 1000000000, map: 'ashen_pass', mode: '1v1', region: 'eu', public: false,
      members: [null, 'x', { uuid: 'u1', name: 'Steve_Builder', team: 0 }, { uuid: 'u2', name: { n: 1 }, team: 0, ready: true }] });`,
    check: async (page) => {
      await page.locator('button.tab', { hasText: 'Custom lobbies' }).click();
      await expect(page.getByText('K7Q2ZD')).toBeVisible();
      await expect(page.locator('.name', { hasText: 'Steve_Builder' })).toBeVisible();
      await expect(page.getByText('ASHEN PASS').first()).toBeVisible();
      // Bounded to the largest room the page offers; its seat list scrolls.
      await expect(page.locator('.count')).toHaveText('2 / 16');
    },
    // The scrolled-away seats lie below the window by design.
    scrolls: true,
  },
];

for (const c of cases) {
  test(`odd replies: ${c.name}`, async ({ page, open, shot }) => {
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await open({ resume: PLAYER }, { 'kam.termsAccepted': '1', 'kam.region': '"eu"' },
      `for (const m of standIn.site.maps) delete m.image; ${c.setup}`);
    await expect(page.locator('.app')).toBeVisible();
    await c.check(page);
    await page.clock.runFor(2000);
    expect(errors).toEqual([]);
    await expect(page.locator('body')).not.toContainText(/object Object/i);
    const name = `odd-replies-${c.name.replaceAll(' ', '-')}`;
    if (c.scrolls) await page.screenshot({ path: join(shots, `${name}.png`) });
    else await shot(name);
  });
}
