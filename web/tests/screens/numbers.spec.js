// Hostile counts from the site keep their format and stay inside the 1280 px window: the boxes
// that hold them cut or shrink instead of pushing the layout wider or taller.
import { expect, test } from './helper.js';
import { spilled } from './cells.js';

// Ten digits, and far more.
const SIZES = [9876543210, 987654321098765];
const PLAYER = (big) => ({
  name: 'Steve_Builder', uuid: 'u-me', rank: 'Grandmaster', points: big, rankedUnlocked: true, wins: big, losses: big,
});
const signedIn = { 'kam.termsAccepted': '1', 'kam.region': '"eu"', 'kam.mode': '"ranked"' };
const site = (big) => `
  standIn.site.stats = { online: ${big}, inQueue: ${big} };
  standIn.site.queues = standIn.site.queues.map((q) => ({ ...q, waiting: ${big} }));
  standIn.site.regions = standIn.site.regions.map((r) => ({ ...r, players: ${big} }));
  standIn.site.lobbies = Array.from({ length: 12 }, (_, i) => ({ id: 'l' + i, host: 'Host' + i, map: 'ashen_pass',
    mode: '1v1', players: 1, size: 2, capacity: 2, region: 'eu', public: true }));
  standIn.site.profile = { currentStreak: -${big},
    factions: [{ faction: 'villagers', games: ${big}, wins: ${big - 1} }, { faction: 'monsters', games: ${big}, wins: 1 }],
    history: [{ matchId: 'm1', winner: true, ranked: true, mode: '1v1', map: 'ashen_pass', faction: 'villagers',
      durationSeconds: ${big}, finishedAt: new Date().toISOString(), delta: ${big} }] };
  standIn.site.board = [{ position: ${big}, name: 'Steve_Builder', uuid: 'u-me', mainFaction: 'villagers',
    points: ${big}, wins: ${big}, losses: ${big} }];`;

// The right edge of every element drawn, beyond 1280 px.
const pastWindow = (page) => page.evaluate(() => [...document.querySelectorAll('body *')]
  .filter((el) => !el.closest('.backdrop'))
  .map((el) => [el, el.getBoundingClientRect()])
  .filter(([, r]) => r.width > 0 && r.right > 1280.5)
  .map(([el, r]) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} right ${Math.round(r.right)}`));

for (const big of SIZES) {
  const grouped = big.toLocaleString('en-US');
  const digits = String(big).length;

test(`play screen with ${digits}-digit counts`, async ({ page, open, shot }) => {
  await open({ resume: PLAYER(big), site: { player: PLAYER(big) } }, signedIn, site(big));
  await expect(page.getByTestId('online')).toHaveText(`${grouped} PLAYERS ONLINE`);
  await expect(page.getByTestId('inqueue')).toHaveText(`${big} IN QUEUE`);
  await expect(page.getByText(`${grouped} RP · RANKED 1V1`)).toBeVisible();
  await expect(page.getByText('12 OPEN LOBBIES →')).toBeVisible();
  expect(await pastWindow(page)).toEqual([]);
  expect(await spilled(page, '.rankbar')).toEqual([]);
  // one line, as with small counts: the bar does not grow taller and push the screen up
  expect((await page.locator('.rankbar').boundingBox()).height).toBeLessThanOrEqual(56.5);
  await shot(`numbers-${digits}-play`);
  await page.getByRole('button', { name: /REGION/ }).click();
  await expect(page.getByText(`${grouped} playing or queued`).first()).toBeVisible();
  expect(await pastWindow(page)).toEqual([]);
  await shot(`numbers-${digits}-regions`);
});

test(`queued with ${digits}-digit counts: the queue box and the sidebar`, async ({ page, open, shot }) => {
  await open({ resume: PLAYER(big), site: { player: PLAYER(big) } }, signedIn,
    `${site(big)}\nstandIn.site.queue('ranked_1v1', 'eu', new Date(Date.now() - 12 * 86400000).toISOString());`);
  const box = page.locator('[data-box="queue"]');
  await expect(box.getByText(`Ranked · Europe · ${big} in queue`)).toBeAttached();
  expect(await pastWindow(page)).toEqual([]);
  expect(await spilled(page, '[data-testid="queuebox"], [data-box="queue"]')).toEqual([]);
  // a queue time of twelve days is cut, and CANCEL keeps its place inside the box
  const queueBox = await page.getByTestId('queuebox').boundingBox();
  const cancel = await page.getByTestId('queuebox').getByRole('button', { name: 'CANCEL' }).boundingBox();
  expect(cancel.x + cancel.width).toBeLessThanOrEqual(queueBox.x + queueBox.width - 12);
  await shot(`numbers-${digits}-queued`);
});

test(`profile and ladder with ${digits}-digit counts`, async ({ page, open, shot }) => {
  await open({ resume: PLAYER(big), site: { player: PLAYER(big) } }, signedIn, site(big));
  await page.locator('.sidebar').getByText('Profile', { exact: true }).click();
  const view = page.locator('[data-view="profile"]');
  await expect(view.locator('.stat .value')).toHaveText([String(big), String(big), '50%', `L${big}`]);
  await expect(view.locator('[data-faction="villagers"]')).toContainText(`${big - 1}W · 1L · ${big} GAMES`);
  await expect(view.locator('button.match .c-rp')).toHaveText(`+${big}`);
  expect(await pastWindow(page)).toEqual([]);
  expect(await spilled(page, '[data-view="profile"] .stat')).toEqual([]);
  await shot(`numbers-${digits}-profile`);
  await page.locator('.sidebar').getByText('Leaderboard', { exact: true }).click();
  await expect(page.getByText(grouped).first()).toBeAttached();
  expect(await pastWindow(page)).toEqual([]);
  await shot(`numbers-${digits}-ladder`);
});
}
