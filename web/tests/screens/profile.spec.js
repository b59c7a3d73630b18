// The profile and the ladder as a player sees them.
import { expect, test } from './helper.js';
import { spilled } from './cells.js';

const me = { name: 'Steve_Builder', uuid: 'u-me', rank: 'Gold', points: 1240, optOut: false, wins: 31, losses: 22 };
const ago = (h) => new Date(Date.now() - h * 3600000).toISOString();

const PROFILE = {
  currentStreak: -3,
  factions: [
    { faction: 'VILLAGERS', games: 20, wins: 13 },
    { faction: 'Monsters', games: 8, wins: 3 },
  ],
  history: [
    { matchId: 'm1', winner: true, ranked: true, mode: '1v1', map: 'ashen_pass', faction: 'villagers', durationSeconds: 754, finishedAt: ago(0.5), delta: 12 },
    { matchId: 'm2', winner: false, ranked: true, mode: '1v1', map: 'ashen_pass', faction: 'monsters', durationSeconds: 1210, finishedAt: ago(5), delta: -8 },
    { matchId: 'm3', winner: false, ranked: true, mode: '1v1', map: 'frost_hollow', faction: 'piglins', durationSeconds: 300, finishedAt: ago(30), delta: 0 },
    { matchId: 'm4', winner: true, ranked: false, mode: 'ffa_4', map: 'ashen_pass', faction: 'endermen', durationSeconds: 1500, finishedAt: ago(80), delta: 20 },
    { matchId: 'm5', voided: true, ranked: false, mode: '2v2', map: 'ashen_pass', faction: 'villagers', durationSeconds: 60 },
  ],
};

const BOARD = [
  { position: 1, name: 'Ironclad', uuid: 'a', mainFaction: 'monsters', points: 2310, wins: 90, losses: 30 },
  { position: 2, name: 'Brewmaster', uuid: 'b', mainFaction: 'villagers', points: 2205, wins: 70, losses: 35 },
  { position: 3, name: 'Nether_Queen', uuid: 'c', mainFaction: 'piglins', points: 2100, wins: 61, losses: 40 },
  { position: 4, name: 'Quiet_Fox', uuid: 'd', points: 1990, wins: 55, losses: 45 },
  { position: 5, name: 'Lumberjack', uuid: 'e', mainFaction: 'Villagers', points: 1850, wins: 40, losses: 41 },
  { position: 6, name: 'Steve_Builder', uuid: 'u-me', mainFaction: 'villagers', points: 1240, wins: 31, losses: 22 },
];

const setup = (profile, board) =>
  `standIn.site.profile = ${JSON.stringify(profile)}; standIn.site.board = ${JSON.stringify(board)};`;

async function openTab(page, label) {
  await page.locator('.sidebar').getByText(label, { exact: true }).click();
}

test('profile with its record and history', async ({ page, open, shot }) => {
  await open({ resume: me, site: { player: me } }, undefined, setup(PROFILE, BOARD));
  await openTab(page, 'Profile');
  const view = page.locator('[data-view="profile"]');
  await expect(view.locator('h1')).toHaveText('Steve_Builder');
  await expect(view).toContainText('GOLD');
  await expect(view).toContainText('1,240 RP · RANKED 1V1');
  await expect(view.locator('.stat .value')).toHaveText(['31', '22', '58%', 'L3']);
  await expect(view.locator('.stat .label')).toHaveText(['WINS', 'LOSSES', 'WIN RATE', 'STREAK']);
  await expect(view.locator('[data-faction="villagers"]')).toContainText('65%');
  await expect(view.locator('[data-faction="villagers"]')).toContainText('13W · 7L · 20 GAMES');
  await expect(view.locator('[data-faction="piglins"]')).toContainText('0W · 0L · 0 GAMES');
  const rows = view.locator('button.match');
  await expect(rows).toHaveCount(5);
  await expect(rows.nth(0)).toContainText('WIN');
  await expect(rows.nth(0)).toContainText('Ashen Pass');
  await expect(rows.nth(0)).toContainText('RANKED 1V1');
  await expect(rows.nth(0)).toContainText('12:34');
  await expect(rows.nth(0)).toContainText('+12');
  await expect(rows.nth(0)).toContainText('30M AGO');
  await expect(rows.nth(1)).toContainText('-8');
  await expect(rows.nth(2).locator('.c-rp')).toHaveText('0');
  // an unchanged rating reads red, like a loss
  await expect(rows.nth(2).locator('.c-rp')).toHaveCSS('color', 'rgb(255, 106, 77)');
  await expect(rows.nth(2)).toContainText('frost_hollow');
  await expect(rows.nth(3)).toContainText('CASUAL FFA 4');
  await expect(rows.nth(3).locator('.c-rp')).toHaveText('—');
  await expect(rows.nth(3).locator('img')).toHaveAttribute('src', /avatar\/Steve_Builder\/32$/);
  await expect(rows.nth(4)).toContainText('VOID');
  await shot('profile-record');
  await rows.nth(0).click();
  await expect(page.locator('[data-view="profile"]')).toHaveCount(0);
});

test('profile before any reply: zeros and no history', async ({ page, open, shot }) => {
  const fresh = { ...me, rank: '', wins: undefined, losses: undefined, points: undefined };
  await open({ resume: fresh, site: { player: fresh } }, undefined,
    `standIn.site.replies[\`GET /api/launcher/profile/u-me\`] = kit.httpStatus(500);`);
  await openTab(page, 'Profile');
  const view = page.locator('[data-view="profile"]');
  await expect(view.locator('.stat .value')).toHaveText(['0', '0', '0%', '—']);
  await expect(view).toContainText('UNRANKED');
  await expect(view).toContainText('0 RP · RANKED 1V1');
  await expect(view).not.toContainText('NaN');
  await expect(view.locator('button.match')).toHaveCount(0);
  // The record could not be loaded: no faction cards of zeros, the failure said instead.
  await expect(view.getByTestId('load-failed')).toContainText('SOMETHING WENT WRONG');
  await expect(view.locator('[data-faction]')).toHaveCount(0);
  await shot('profile-empty');
});

test('profile with the site down, then RETRY once it is back', async ({ page, open, shot }) => {
  await open({ resume: me, site: { player: me } }, undefined, setup(PROFILE, BOARD));
  await page.evaluate(() => (window.__standin.site.unreachable = 'The project site could not be reached.'));
  await openTab(page, 'Profile');
  const view = page.locator('[data-view="profile"]');
  const failed = view.getByTestId('load-failed');
  await expect(failed).toContainText('SOMETHING WENT WRONG');
  await expect(view.locator('.stat .value')).toHaveText(['31', '22', '58%', '—']);
  await expect(view).not.toContainText('0 GAMES');
  await shot('profile-load-failed');

  await page.evaluate(() => delete window.__standin.site.unreachable);
  await failed.getByRole('button', { name: 'RETRY' }).click();
  await expect(view.locator('[data-faction="villagers"]')).toContainText('13W · 7L · 20 GAMES');
  await expect(failed).toHaveCount(0);
});

test('ladder with the site down says so in place of its rows', async ({ page, open, shot }) => {
  await open({ resume: me, site: { player: me } }, undefined, setup(PROFILE, BOARD));
  await page.evaluate(() => (window.__standin.site.unreachable = 'The project site could not be reached.'));
  await openTab(page, 'Leaderboard');
  const view = page.locator('[data-view="leaderboard"]');
  await expect(view.getByTestId('load-failed')).toContainText('SOMETHING WENT WRONG');
  await expect(view.locator('.body .entry')).toHaveCount(0);
  await shot('leaderboard-load-failed');
});

test('profile and ladder with long site texts: each stays in its cell', async ({ page, open, shot }) => {
  const longMode = 'ffa_12_with_the_longest_mode_name_the_site_ever_sent_to_anyone';
  const profile = {
    history: [
      { matchId: 'l1', winner: true, ranked: false, mode: longMode, map: 'a_map_folder_that_nobody_ever_named_properly_at_all',
        faction: 'villagers', durationSeconds: 359999, finishedAt: ago(2), delta: 0 },
      { matchId: 'l2', winner: false, ranked: true, mode: '1v1', map: 'ashen_pass', faction: 'monsters',
        durationSeconds: 60, finishedAt: ago(1), delta: -123456789012 },
    ],
  };
  const board = [
    { position: 1234567890123, name: 'WWWWWWWWWWWWWWWW', uuid: 'a', mainFaction: 'the_endermen_of_the_far_lands',
      points: 123456789012, wins: 1234567890, losses: 1234567890 },
  ];
  const who = { ...me, rank: 'Grandmaster of the whole network and beyond' };
  await open({ resume: who, site: { player: who } }, undefined, setup(profile, board));
  await openTab(page, 'Profile');
  const rows = page.locator('[data-view="profile"] button.match');
  await expect(rows).toHaveCount(2);
  await expect(rows.nth(0).locator('.c-mode')).toHaveText('CASUAL FFA 12_WITH_THE_LONGEST_MODE_NAME_THE_SITE_EVER_SENT_TO_ANYONE');
  expect(await spilled(page, '[data-view="profile"] button.match > span')).toEqual([]);
  expect(await spilled(page, '[data-view="profile"] .who')).toEqual([]);
  await shot('profile-long-texts');

  await openTab(page, 'Leaderboard');
  await expect(page.locator('[data-view="leaderboard"] .body .entry')).toHaveCount(1);
  expect(await spilled(page, '[data-view="leaderboard"] .entry > span')).toEqual([]);
  await shot('leaderboard-long-texts');
});

test('ladder: all, filtered with medals by place, own row', async ({ page, open, shot }) => {
  await open({ resume: me, site: { player: me } }, undefined, setup(PROFILE, BOARD));
  await openTab(page, 'Leaderboard');
  const view = page.locator('[data-view="leaderboard"]');
  await expect(view.locator('h1')).toHaveText('LEADERBOARD');
  await expect(view.locator('.body .entry')).toHaveCount(6);
  await expect(view.locator('.body .entry').nth(3)).toContainText('—');
  await expect(view.locator('.own')).toContainText('#6');
  await expect(view.locator('.own')).toContainText('VILLAGERS');
  await expect(view.locator('.own')).toContainText('31 / 22');
  await expect(view.locator('.own')).toContainText('58%');
  await expect(view.locator('.veil-soon')).toHaveCount(0);
  await shot('leaderboard-all');

  await view.getByRole('button', { name: 'VILLAGERS' }).click();
  const rows = view.locator('.body .entry');
  await expect(rows).toHaveCount(3);
  await expect(rows.nth(0).locator('.rank')).toHaveText('#2');
  await expect(rows.nth(0).locator('.rank')).toHaveCSS('color', 'rgb(251, 235, 60)');
  await expect(rows.nth(1).locator('.rank')).toHaveCSS('color', 'rgb(207, 211, 232)');
  await expect(rows.nth(2).locator('.rank')).toHaveCSS('color', 'rgb(221, 96, 3)');
  await shot('leaderboard-villagers');
});

test('ladder: the player not among the entries', async ({ page, open, shot }) => {
  await open({ resume: me, site: { player: me } }, undefined, setup({ factions: [{ faction: 'piglins', games: 2, wins: 1 }] }, BOARD.slice(0, 5)));
  await openTab(page, 'Leaderboard');
  const own = page.locator('[data-view="leaderboard"] .own');
  await expect(own.locator('.rank')).toHaveText('—');
  await expect(own).toContainText('PIGLINS');
  await expect(own).toContainText('1,240');
  await shot('leaderboard-unplaced');
});

test('ladder veiled while ranked play is off, rows drawn beneath', async ({ page, open, shot }) => {
  await open({ resume: me, site: { player: me }, ver: { forge: '47.4.0', rankedEnabled: false, mods: [] } }, undefined, setup(PROFILE, BOARD));
  await openTab(page, 'Leaderboard');
  const veil = page.locator('.veil-soon');
  await expect(veil).toBeVisible();
  await expect(veil).toContainText('COMING LATER');
  await expect(veil).toContainText('RANKED LADDER');
  await expect(veil).toContainText('Ranked queues, per-faction ratings and match history are still being built.');
  await expect(page.locator('[data-view="leaderboard"] .body .entry')).toHaveCount(6);
  // The blur is drawn on the rows and the pinned row beneath, not by the veil: a backdrop
  // filter is lost where the view paints on the CPU.
  await expect(veil).toHaveCSS('backdrop-filter', 'none');
  await expect(page.locator('[data-view="leaderboard"] .table')).toHaveCSS('filter', 'blur(6px)');
  await expect(page.locator('[data-view="leaderboard"] .head')).toHaveCSS('filter', 'blur(6px)');
  await shot('leaderboard-veiled');
  await openTab(page, 'Profile');
  await expect(page.locator('[data-view="profile"]')).toContainText('RANKED LADDER · COMING LATER');
});
