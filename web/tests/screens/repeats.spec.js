// Site lists with repeated values: every screen still draws, shows the repeats it means to keep
// and drops those it cannot tell apart, and nothing throws.
import { expect, test } from './helper.js';

const T0 = Date.parse('2026-05-01T12:00:00Z');
const PLAYER = { name: 'Steve_Builder', uuid: 'u1', rank: 'Gold', points: 1240, rankedUnlocked: true };
const iso = (ms) => new Date(T0 + ms).toISOString();
const NOW = "get now() { return new Date().toISOString(); }";
// The first status poll sees nothing, so the match below is a new one and not one left behind.
const LATE = `let polls = 0; standIn.site.replies['GET /api/launcher/me'] = (b, site) => (++polls === 1 ? { player: site.player, status: {} } : undefined);`;

const cases = [
  {
    name: 'starting overlay with two bots of one name',
    setup: `${LATE} standIn.site.match({ matchId: 'm1', state: 'READY', role: 'player', connected: false, ranked: false,
      map: 'ashen_pass', mode: '2v2', region: 'eu', instance: 'eu-3',
      players: [{ name: 'Steve_Builder', team: 1 }, { name: 'Steve_Builder', team: 1 }, { name: 'Bot', team: 2 }, { name: 'Bot', team: 2 }] });`,
    at: 2300,
    check: async (page) => {
      const o = page.locator('[data-overlay="starting"]');
      await expect(o).toContainText('STARTING MATCH');
      await expect(o.locator('.player')).toHaveText(['Steve_Builder', 'Steve_Builder', 'Bot', 'Bot']);
    },
  },
  {
    name: 'vote with a repeated map',
    setup: `standIn.site.offer({ id: 'o1', ${NOW}, phase: 'vote', voteEndsAt: '${iso(15000)}', accepted: true, acceptedCount: 2,
      players: 2, queue: 'ranked_1v1', mode: '1v1', region: 'eu', voted: 0, total: 2,
      candidates: [{ folder: 'ashen_pass', name: 'Ashen Pass' }, { folder: 'ashen_pass', name: 'Ashen Pass' }, { folder: 'frost_keep', name: 'Frost Keep' }],
      mapVotes: {} });`,
    at: 300,
    check: async (page) => {
      const o = page.locator('[data-overlay="vote"]');
      // the first three candidates as sent: the repeated map shows twice, a vote marks both
      await expect(o.getByTestId('vote-map')).toHaveCount(3);
      await o.getByTestId('vote-map').first().click();
      await page.clock.runFor(300);
      await expect(o.getByTestId('vote-map').nth(0)).toContainText('YOUR VOTE');
      await expect(o.getByTestId('vote-map').nth(1)).toContainText('YOUR VOTE');
      await expect(o.getByTestId('vote-map').nth(2)).not.toContainText('YOUR VOTE');
    },
  },
  {
    name: 'patch notes of one version and date',
    setup: `standIn.site.news = [
      { version: 'v0.9.3', date: '${iso(-3600000)}', url: 'https://karrowmere.example/news/a', changelog: 'First' },
      { version: 'v0.9.3', date: '${iso(-3600000)}', url: 'https://karrowmere.example/news/b', changelog: 'Second' }];`,
    at: 300,
    check: async (page) => {
      await expect(page.getByTestId('note')).toHaveCount(2);
      await expect(page.getByTestId('note').nth(1)).toContainText('Second');
    },
  },
  {
    name: 'region menu with a repeated code',
    setup: `standIn.site.regions = [
      { code: 'eu', name: 'Europe', pingHost: 'eu.karrowmere.example:25565', players: 80 },
      { code: 'eu', name: 'Europe again', pingHost: 'eu2.karrowmere.example:25565', players: 1 },
      { code: 'na', name: 'North America', pingHost: 'na.karrowmere.example:25565', players: 40 }];`,
    at: 1000,
    check: async (page) => {
      await page.getByTestId('region').click();
      const menu = page.getByTestId('region-menu');
      await expect(menu.locator('.region-name')).toHaveText(['Europe', 'North America']);
      await menu.getByText('North America').click();
      await expect(page.getByTestId('region')).toContainText('NA');
    },
  },
  {
    name: 'settings regions with a repeated code',
    setup: `standIn.site.regions = [
      { code: 'eu', name: 'Europe', pingHost: 'eu.karrowmere.example:25565' },
      { code: 'eu', name: 'Europe', pingHost: 'eu.karrowmere.example:25565' },
      { code: 'na', name: 'North America', pingHost: 'na.karrowmere.example:25565' }];`,
    at: 1000,
    check: async (page) => {
      await page.locator('.sidebar').getByText('Settings', { exact: true }).click();
      await expect(page.locator('[data-view="settings"] .region .big')).toHaveText(['EU', 'NA']);
    },
  },
  {
    name: 'map picker with a repeated folder',
    setup: `standIn.site.player = { ...standIn.site.player, uuid: 'u1' };
      standIn.site.maps = [
        { folder: 'ashen_pass', name: 'Ashen Pass', modes: ['2v2', '2v2'] },
        { folder: 'ashen_pass', name: 'Ashen Pass', modes: ['2v2'] },
        { folder: 'random', name: 'Not the random pick', modes: ['2v2'] },
        { folder: 'frost_hold', name: 'Frost Hold', modes: ['2v2', 'ffa_4'] }];
      standIn.site.enterLobby({ id: 'lob-1', code: 'K7Q2ZD', ${NOW}, hostUuid: 'u1', size: 4, map: null, mode: '2v2',
        region: 'eu', public: false, members: [{ uuid: 'u1', name: 'Steve_Builder', team: 0 }, { uuid: 'u2', name: 'Steve_Builder', team: 0 }] });`,
    at: 1500,
    check: async (page) => {
      await page.locator('button.tab', { hasText: 'Custom lobbies' }).click();
      await page.getByRole('button', { name: 'PICK MAP' }).click();
      const dialog = page.getByRole('dialog');
      await expect(dialog.locator('.map .name')).toHaveText(['RANDOM MAP', 'ASHEN PASS', 'FROST HOLD']);
      await expect(dialog).toContainText('2 MAPS FOR 2V2');
      await dialog.locator('.map').nth(2).click();
      await expect(dialog.locator('.bar .chip')).toHaveText(['2V2', 'FFA 4']);
    },
  },
  {
    name: 'live matches of one id',
    setup: `standIn.site.live = [
      { matchId: 'a', map: 'ashen_pass', mode: '1v1', ranked: false, region: 'eu', spectators: 1, players: [{ name: 'Bot', team: 1 }, { name: 'Bot', team: 2 }] },
      { matchId: 'a', map: 'ashen_pass', mode: '1v1', ranked: false, region: 'eu', spectators: 1, players: [{ name: 'Bot', team: 1 }, { name: 'Bot', team: 2 }] }];`,
    at: 300,
    check: async (page) => {
      await page.locator('button.tab', { hasText: 'Live games' }).click();
      await expect(page.locator('.card')).toHaveCount(2);
      await expect(page.locator('.card').first().locator('.pname')).toHaveText(['Bot', 'Bot']);
    },
  },
];

for (const c of cases) {
  test(`repeats: ${c.name}`, async ({ page, open, shot }) => {
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    const noPictures = 'for (const m of standIn.site.maps) delete m.image;';
    await open({ resume: PLAYER }, { 'kam.termsAccepted': '1', 'kam.region': '"eu"' }, `${noPictures} ${c.setup}`, T0);
    await page.clock.runFor(100);
    await expect(page.locator('.app')).toBeVisible();
    await page.clock.runFor(c.at);
    await c.check(page);
    // A few more ticks: a keyed list that cannot draw throws again on each of them.
    await page.clock.runFor(1000);
    expect(errors).toEqual([]);
    await shot(`repeats-${c.name.replaceAll(' ', '-')}`);
  });
}
