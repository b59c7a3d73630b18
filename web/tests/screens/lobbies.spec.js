import { expect, test } from './helper.js';
import { spilled } from './cells.js';

const PLAYER = { name: 'Steve_Builder', uuid: 'u-steve', rank: 'Gold', points: 1240 };

// The site's maps, lobby lists and, for the room, the lobby the player is in.
const WORLD = `
  const site = standIn.site;
  site.player = { ...site.player, uuid: 'u-steve', name: 'Steve_Builder' };
  site.maps = [
    { folder: 'ashen_pass', name: 'Ashen Pass', modes: ['1v1', '2v2'] },
    { folder: 'frost_hold', name: 'Frost Hold', modes: ['2v2', 'ffa_4'] },
    { folder: 'red_delta', name: 'Red Delta', modes: ['2v2'] },
    { folder: 'big_valley', name: 'Big Valley', modes: ['4v4'] },
  ];
  site.lobbies = [
    { id: 'l1', host: 'Alex_Miner', map: 'ashen_pass', mode: '2v2', fogOfWar: true, players: 1, size: 4, region: 'eu', public: true },
    { id: 'l2', host: 'Notch_Fan', map: 'frost_hold', mode: '2v2', fogOfWar: false, players: 4, size: 4, region: 'na', public: true },
    { id: 'l3', host: 'Quiet_One', map: null, mode: '1v1', fogOfWar: false, players: 1, size: 2, region: 'eu', public: false },
  ];
  site.p2p = [{ hostName: 'Basement_Host', players: 3 }];
`;

const LOBBY = (over) => `
  const members = [
    { uuid: 'u-steve', name: 'Steve_Builder', team: 0, ready: false },
    { uuid: 'u-alex', name: 'Alex_Miner', team: 0, ready: true },
    { uuid: 'u-eve', name: 'Eve_Watcher', team: -1, ready: false },
  ];
  standIn.site.enterLobby(Object.assign({
    id: 'lob-1', code: 'K7Q2ZD', now: new Date().toISOString(), hostUuid: 'u-steve', members,
    size: 4, map: null, mode: '2v2', region: 'eu', public: false, fogOfWar: true, lockAlliances: false,
    coCommanders: false, soldiersPerTeam: 0,
  }, ${over}));
`;

async function openLobbies(page, open, setup = '') {
  await open({ resume: PLAYER }, { 'kam.termsAccepted': '1', 'kam.region': '"eu"' }, WORLD + setup);
  await page.locator('button.tab', { hasText: 'Custom lobbies' }).click();
}

test('browser: public, full, private and peer-to-peer rows', async ({ page, open, shot }) => {
  await openLobbies(page, open);
  const rows = page.locator('.lobby-row');
  await expect(rows).toHaveCount(4);
  await expect(page.getByText('CUSTOM GAMES')).toBeVisible();
  await expect(page.getByText('A lobby plays on its host’s region. Yours would be EU · 42 MS.')).toBeVisible();
  await expect(rows.nth(0)).toContainText('ASHEN PASS');
  await expect(rows.nth(0)).toContainText('2V2 · FOG');
  await expect(rows.nth(0)).toContainText('JOIN →');
  await expect(rows.nth(1)).toContainText('FULL →');
  await expect(rows.nth(1)).toBeDisabled();
  await expect(rows.nth(2)).toContainText('NO MAP YET');
  await expect(rows.nth(2).locator('.lock')).toHaveAttribute('title', 'Private · join with its code');
  await expect(rows.nth(3)).toContainText('COMMUNITY P2P');
  await expect(page.getByRole('button', { name: 'JOIN BY CODE' })).toBeDisabled();
  await shot('lobbies-browser');

  // A private row only points at the code field.
  await rows.nth(2).click();
  await expect(page.locator('.toast, [class*=toast]').first()).toContainText('Private lobby. Enter its code to join.');
  await expect(page.locator('#lobby-code')).toBeFocused();
  await page.locator('#lobby-code').pressSequentially('ab-cd 12x9');
  await expect(page.locator('#lobby-code')).toHaveValue('ABCD12X9');
  await expect(page.getByRole('button', { name: 'JOIN BY CODE' })).toBeEnabled();
  await shot('lobbies-browser-code');
});

test('browser while an update is pending: nothing can be joined or created', async ({ page, open, shot }) => {
  // The forced check before entering a lobby finds a launcher update.
  const update = `standIn.answers.boot = (a) => ({ ...standIn.world.boot, ...(a && a.quick ? { update: '0.1.28' } : {}) });`;
  await openLobbies(page, open, update);
  await page.locator('#lobby-code').fill('k7q2zd');
  await page.getByRole('button', { name: 'JOIN BY CODE' }).click();
  await expect(page.getByRole('button', { name: '+ CREATE LOBBY' })).toBeDisabled();
  await expect(page.locator('.lobby-row')).toHaveCount(4);
  for (const row of await page.locator('.lobby-row').all()) await expect(row).toBeDisabled();
  await expect(page.getByRole('button', { name: 'JOIN BY CODE' })).toBeDisabled();
  await shot('lobbies-browser-update');
});

test('browser with the site down: the rows seen stay, and so do JOIN BY CODE and CREATE', async ({ page, open, shot }) => {
  await openLobbies(page, open);
  await expect(page.locator('.lobby-row')).toHaveCount(4);
  await page.evaluate(() => (window.__standin.site.unreachable = 'The project site could not be reached.'));
  // The list is refreshed on the tab's opening as well as every 5 s.
  await page.locator('button.tab', { hasText: 'Play' }).click();
  await page.locator('button.tab', { hasText: 'Custom lobbies' }).click();
  await page.waitForFunction(() => window.__standin.callsOf('api').filter((a) => a.path === '/api/launcher/lobbies').length >= 3);
  await expect(page.locator('.lobby-row')).toHaveCount(4);
  await expect(page.getByTestId('load-failed')).toHaveCount(0);
  await expect(page.getByRole('button', { name: '+ CREATE LOBBY' })).toBeEnabled();
  await page.locator('#lobby-code').fill('K7Q2ZD');
  await expect(page.getByRole('button', { name: 'JOIN BY CODE' })).toBeEnabled();
  await shot('lobbies-browser-refresh-failed');
});

test('browser whose lobby list never loaded: RETRY, with JOIN BY CODE and CREATE offered', async ({ page, open, shot }) => {
  await openLobbies(page, open, `standIn.site.replies['GET /api/launcher/lobbies'] = { $status: 502, body: null };`);
  const failed = page.getByTestId('load-failed');
  await expect(failed).toContainText('SOMETHING WENT WRONG');
  await expect(page.getByRole('button', { name: '+ CREATE LOBBY' })).toBeEnabled();
  await page.locator('#lobby-code').fill('K7Q2ZD');
  await expect(page.getByRole('button', { name: 'JOIN BY CODE' })).toBeEnabled();
  await shot('lobbies-browser-load-failed');

  await page.evaluate(() => delete window.__standin.site.replies['GET /api/launcher/lobbies']);
  await failed.getByRole('button', { name: 'RETRY' }).click();
  await expect(page.locator('.lobby-row')).toHaveCount(4);
  await expect(failed).toHaveCount(0);
});

test('browser with long site texts: whole player names at 1280 px, every text in its cell', async ({ page, open, shot }) => {
  const long = `
    standIn.site.lobbies = [
      { id: 'l1', host: 'Sixteen_Chars_16', map: 'the_longest_map_folder_anyone_made', mode: 'ffa_12_with_a_long_mode_name',
        fogOfWar: true, players: 11, size: 12, region: 'europe-west-far-north', public: false },
      { id: 'l2', host: 'WWWWWWWWWWWWWWWW', map: 'ashen_pass', mode: '2v2', players: 1, size: 4, region: 'eu', public: true },
    ];
    standIn.site.p2p = [{ hostName: 'Basement_Host_99', players: 123456789 }];
  `;
  await openLobbies(page, open, long);
  const rows = page.locator('.lobby-row');
  await expect(rows).toHaveCount(3);
  // A player name has at most 16 characters: the host column shows one whole, lock and all;
  // only a name of the widest letters is cut, with an ellipsis.
  const cut = await page.$$eval('.lobby-row .name', (names) =>
    names.filter((n) => n.scrollWidth > n.clientWidth + 1).map((n) => n.textContent));
  expect(cut).toEqual(['WWWWWWWWWWWWWWWW']);
  expect(await spilled(page, '.lobby-row > span')).toEqual([]);
  await shot('lobbies-browser-long-texts');
});

test('creation choice: official server or peer-to-peer', async ({ page, open, shot }) => {
  await openLobbies(page, open);
  await page.getByRole('button', { name: '+ CREATE LOBBY' }).click();
  const dialog = page.getByRole('dialog');
  await expect(dialog).toContainText('Where should this game run?');
  await expect(dialog).toContainText('RECOMMENDED');
  await expect(dialog).toContainText('Bots can fill up to 2 empty seats');
  await expect(dialog).toContainText('Players need your code to join');
  await expect(dialog.getByRole('button', { name: 'Create on Official Server' })).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Open the game to host' })).toBeVisible();
  await shot('lobbies-create');
  await dialog.getByRole('button', { name: '✕' }).click();
  await expect(dialog).toHaveCount(0);
});

test('room, host view: seats with bots and waiting rows, settings, checklist', async ({ page, open, shot }) => {
  await openLobbies(page, open, LOBBY('{}'));
  await expect(page.getByText('CUSTOM LOBBY · HOSTED BY STEVE_BUILDER')).toBeVisible();
  await expect(page.locator('.code')).toHaveText('K7Q2ZD');
  await expect(page.getByText('HOST REGION: EUROPE · 42 MS')).toBeVisible();
  const seats = page.locator('.seat');
  await expect(seats).toHaveCount(4);
  await expect(seats.nth(0)).toContainText('YOU');
  await expect(seats.nth(0)).toContainText('♛ HOST');
  await expect(seats.nth(2)).toContainText('SPECTATOR');
  await expect(seats.nth(3)).toContainText('A bot plays this seat if nobody joins');
  await expect(page.locator('.tool')).toHaveCount(4);
  await expect(page.locator('.check').nth(0)).toContainText('2 / 4');
  await expect(page.locator('.check').nth(1)).toContainText('NOT PICKED');
  await expect(page.locator('.check').nth(2)).toContainText('1 WAITING');
  await expect(page.locator('.start')).toContainText('START');
  await expect(page.locator('.start')).toContainText('PICK A MAP');
  await expect(page.locator('.start')).toBeDisabled();
  await expect(page.getByRole('button', { name: 'PICK MAP' })).toBeVisible();
  await shot('lobbies-room-host');
});

test('room, guest view: all set, host can start; then the countdown', async ({ page, open, shot }) => {
  const over = `{ hostUuid: 'u-alex', map: 'ashen_pass', size: 2, mode: '1v1', public: true,
    members: [{ uuid: 'u-alex', name: 'Alex_Miner', team: 0, ready: false },
              { uuid: 'u-steve', name: 'Steve_Builder', team: 0, ready: true }] }`;
  await openLobbies(page, open, LOBBY(over));
  await expect(page.getByText('CUSTOM LOBBY · HOSTED BY ALEX_MINER')).toBeVisible();
  await expect(page.locator('.start')).toContainText('WAITING FOR HOST');
  await expect(page.locator('.start')).toContainText('HOST CAN START');
  await expect(page.getByRole('button', { name: 'NOT READY' })).toBeEnabled();
  await expect(page.getByText('ONLY THE HOST CAN CHANGE THESE')).toBeVisible();
  await expect(page.locator('.tool')).toHaveCount(0);
  await expect(page.locator('.check.met')).toHaveCount(3);
  await shot('lobbies-room-guest');

  // The host starts: a deadline 3 s ahead by the server's clock, which runs 20 s ahead.
  await page.evaluate(() => {
    const l = window.__standin.site.lobby;
    const server = Date.now() + 20000;
    l.now = new Date(server).toISOString();
    l.startAt = new Date(server + 3000).toISOString();
    window.__standin.site.replies['GET /api/launcher/lobbies/lob-1'] = () => ({ ...l, now: new Date(Date.now() + 20000).toISOString() });
  });
  await expect(page.locator('.countdown')).toContainText(/Starting in [123]…/);
  await expect(page.locator('.countdown').getByRole('button', { name: 'CANCEL' })).toBeVisible();
  await shot('lobbies-room-countdown');
  await expect(page.locator('.countdown')).toContainText('Starting…', { timeout: 6000 });
});

test('map picker: the random map first, a mode bar for two fitting modes', async ({ page, open, shot }) => {
  await openLobbies(page, open, LOBBY('{}'));
  await page.getByRole('button', { name: 'PICK MAP' }).click();
  const dialog = page.getByRole('dialog');
  await expect(dialog).toContainText('PICK A MAP');
  await expect(dialog).toContainText('3 MAPS FOR 2V2');
  const cards = dialog.locator('.map');
  await expect(cards).toHaveCount(4);
  await expect(cards.nth(0)).toContainText('RANDOM MAP');
  await expect(cards.nth(0)).toContainText('ANY MAP THAT FITS');
  await cards.nth(2).click(); // Frost Hold: 2v2 and ffa_4 both seat four
  // The lobby's own mode fits the picked map, so it stays chosen.
  await expect(dialog.locator('.bar')).toContainText('FROST HOLD · 2V2');
  await dialog.locator('.chip', { hasText: 'FFA 4' }).click();
  await expect(dialog.locator('.bar')).toContainText('FROST HOLD · FFA 4');
  await expect(dialog.getByRole('button', { name: 'USE MAP' })).toBeEnabled();
  await shot('lobbies-picker');
});

const LIVE = `
  standIn.site.maps = [{ folder: 'ashen_pass', name: 'Ashen Pass', modes: ['2v2'] }, { folder: 'frost_hold', name: 'Frost Hold', modes: ['1v1'] }];
  const ago = (s) => new Date(Date.now() - s * 1000).toISOString();
  standIn.site.live = [
    { matchId: 'a', map: 'ashen_pass', mode: '2v2', ranked: false, region: 'eu', spectators: 2, maxSpectators: null, startedAt: ago(305),
      players: [{ name: 'Alex_Miner', team: 1, points: 1000 }, { name: 'Notch_Fan', team: 1, points: 1003 },
                { name: 'Quiet_One', team: 2, points: null }, { name: 'A_Very_Long_Player_Name_Here', team: 2, points: null }] },
    { matchId: 'b', map: 'frost_hold', mode: '1v1', ranked: true, region: 'na', spectators: 0, maxSpectators: 4, startedAt: ago(61),
      players: [{ name: 'Pro_One', team: 0, points: 1500 }, { name: 'Pro_Two', team: 1, points: 1480 }] },
    { matchId: 'c', map: 'frost_hold', mode: '1v1', ranked: false, region: 'eu', spectators: 3, maxSpectators: 3,
      players: [{ name: 'Casual_A', team: 0, points: null }, { name: 'Casual_B', team: 1, points: null }] },
  ];
`;

test('live: own match row, WATCH, NO SPECTATORS and FULL cards', async ({ page, open, shot }) => {
  // In game without a start time yet: the starting overlay and the rejoin notice, which cover
  // the window, are gone, and the row still says STARTING.
  const own = `standIn.site.match({ matchId: 'own', state: 'RUNNING', role: 'player', connected: true, host: 'h',
    port: 25565, map: 'ashen_pass', mode: '2v2', region: 'eu', instance: 'eu-3', players: [] });`;
  await open({ resume: PLAYER }, { 'kam.termsAccepted': '1' }, own);
  await page.clock.runFor(8000);
  await expect(page.locator('[data-overlay="starting"]')).toHaveCount(0);
  // The live list as the site has it now; opening the tab fetches it.
  await page.evaluate((setup) => new Function('standIn', setup)(window.__standin), LIVE);
  await page.locator('button.tab', { hasText: 'Live games' }).click();
  await expect(page.getByText('3 MATCHES LIVE · 5 WATCHING')).toBeVisible();
  await expect(page.locator('.own')).toContainText('YOUR MATCH');
  await expect(page.locator('.own')).toContainText('ASHEN PASS · EU-3');
  await expect(page.locator('.own')).toContainText('STARTING');
  const cards = page.locator('.card');
  await expect(cards).toHaveCount(3);
  await expect(cards.nth(0)).toContainText('CASUAL 2V2 · EU · AVG 1002');
  await expect(cards.nth(0)).toContainText('5:0');
  await expect(cards.nth(0)).toContainText('2 WATCHING');
  await expect(cards.nth(0).getByRole('button', { name: 'WATCH' })).toBeEnabled();
  await expect(cards.nth(1)).toContainText('RANKED 1V1 · NA · AVG 1490');
  await expect(cards.nth(1).locator('.no-spec')).toHaveAttribute('title', 'Ranked matches can’t be spectated');
  await expect(cards.nth(1).getByRole('button')).toHaveCount(0);
  await expect(cards.nth(2)).toContainText('· —');
  await expect(cards.nth(2)).toContainText('0:00');
  await expect(cards.nth(2)).toContainText('3 WATCHING / 3');
  await expect(cards.nth(2).getByRole('button', { name: 'FULL' })).toBeDisabled();
  await shot('live-list');
});

test('live with the site down: the cards seen stay, with their counts', async ({ page, open, shot }) => {
  await open({ resume: PLAYER }, { 'kam.termsAccepted': '1' }, LIVE);
  await page.locator('button.tab', { hasText: 'Live games' }).click();
  await expect(page.locator('.card')).toHaveCount(3);
  await page.evaluate(() => (window.__standin.site.unreachable = 'The project site could not be reached.'));
  await page.locator('button.tab', { hasText: 'Play' }).click();
  await page.locator('button.tab', { hasText: 'Live games' }).click();
  await page.waitForFunction(() => window.__standin.callsOf('api').filter((a) => a.path === '/api/launcher/live').length >= 3);
  await expect(page.locator('.card')).toHaveCount(3);
  await expect(page.getByTestId('load-failed')).toHaveCount(0);
  await expect(page.getByText('3 MATCHES LIVE')).toBeVisible();
  await expect(page.locator('.sidebar button.tab', { hasText: 'Live games' })).toContainText('3');
  await shot('live-refresh-failed');
});

test('live whose list never loaded: RETRY, no counts of zero', async ({ page, open, shot }) => {
  await open({ resume: PLAYER }, { 'kam.termsAccepted': '1' },
    LIVE + `standIn.site.replies['GET /api/launcher/live'] = { $status: 502, body: null };`);
  await page.locator('button.tab', { hasText: 'Live games' }).click();
  await expect(page.getByTestId('load-failed')).toContainText('SOMETHING WENT WRONG');
  await expect(page.locator('.card')).toHaveCount(0);
  await expect(page.getByText('MATCHES LIVE')).toHaveCount(0);
  await shot('live-load-failed');
});

test('live: no matches', async ({ page, open, shot }) => {
  await open({ resume: PLAYER }, { 'kam.termsAccepted': '1' });
  await page.locator('button.tab', { hasText: 'Live games' }).click();
  await expect(page.getByText('0 MATCHES LIVE · 0 WATCHING')).toBeVisible();
  await expect(page.locator('.card')).toHaveCount(0);
  await expect(page.locator('.own')).toHaveCount(0);
  await shot('live-empty');
});
