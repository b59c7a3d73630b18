// The play screen and the match road in chromium: one picture per state, with what a player
// must see in it. The page clock is Playwright's, so every countdown and step is where we put it.
import { expect, test } from './helper.js';

const T0 = Date.parse('2026-05-01T12:00:00Z');
const PLAYER = { name: 'Steve_Builder', uuid: 'u1', rank: 'Gold', points: 1240, rankedUnlocked: true };
const iso = (ms) => new Date(T0 + ms).toISOString();

// The page on the application screen with the site scripted by `setup` (run in the page).
async function app({ page, open }, setup = '', storage = {}, options = {}) {
  // Map pictures live on the project site, which these runs do not reach.
  const noPictures = 'for (const m of standIn.site.maps) delete m.image;';
  await open({ resume: PLAYER, ...options }, { 'kam.termsAccepted': '1', 'kam.region': '"eu"', ...storage }, `${noPictures} ${setup}`, T0);
  await page.clock.runFor(100);
  await expect(page.locator('.app')).toBeVisible();
}
const run = (page, ms) => page.clock.runFor(ms);
const act = (page, body) => page.evaluate(body);

const MATCH = `({ matchId: 'm1', state: 'READY', role: 'player', connected: false, ranked: true, map: 'ashen_pass',
  mode: '1v1', region: 'eu', instance: 'eu-3', players: [{ name: 'Steve_Builder', team: 1 }, { name: 'Rival', team: 2 }] })`;
const NEWS = `standIn.site.news = [
  { version: 'v0.9.3', date: '${iso(-3 * 3600000)}', url: 'https://karrowmere.example/news/093',
    changelog: '## ⚔️ Siege update\\n- **Rams** break gates faster\\n- New map: [Ashen Pass](https://x)\\n- Piglin grunts cost less\\n- Fixed lag' },
  { version: 'v0.9.2', date: '${iso(-60 * 3600000)}', url: 'https://karrowmere.example/news/092', changelog: 'Balance pass\\nBot fixes\\nMore' },
];`;

test.describe('play screen', () => {
  test('idle', async ({ page, open, shot }) => {
    await app({ page, open }, NEWS);
    await run(page, 5000);
    await expect(page.getByTestId('play')).toContainText('PLAY ONLINE');
    await expect(page.getByTestId('play')).toContainText('CASUAL · EU');
    await expect(page.getByTestId('online')).toHaveText('128 PLAYERS ONLINE');
    await expect(page.getByTestId('inqueue')).toHaveText('6 IN QUEUE');
    await expect(page.getByTestId('rank')).toHaveText('GOLD');
    await expect(page.getByTestId('note').first()).toContainText('3H AGO');
    await expect(page.getByTestId('note').first()).toContainText('READ MORE →');
    await expect(page.getByTestId('freeplay')).toBeEnabled();
    await shot('match-play-idle');
  });

  test('queued', async ({ page, open, shot }) => {
    await app({ page, open }, `standIn.site.queue('unranked_2v2', 'eu', '${iso(-75000)}');`);
    await run(page, 2000);
    await expect(page.getByTestId('queuebox')).toContainText('1:17');
    await expect(page.getByTestId('play')).toHaveCount(0);
    await expect(page.getByTestId('freeplay')).toBeDisabled();
    await expect(page.getByTestId('region')).toBeDisabled();
    await shot('match-play-queued');
  });

  test('region menu open', async ({ page, open, shot }) => {
    await app({ page, open });
    await run(page, 1000);
    await page.getByTestId('region').click();
    await run(page, 500);
    const menu = page.getByTestId('region-menu');
    await expect(menu).toContainText('Europe');
    await expect(menu).toContainText('80 playing or queued');
    await expect(menu).toContainText('42 MS');
    await expect(menu).toContainText('You only match players in the same region.');
    await shot('match-play-region-menu');
  });

  test('offline', async ({ page, open, shot }) => {
    await app({ page, open }, `standIn.site.replies['GET /api/launcher/me'] = { $status: 503, body: null };`);
    await run(page, 2500);
    await expect(page.getByTestId('play')).toContainText('SERVERS OFFLINE');
    await expect(page.getByTestId('play')).toBeDisabled();
    await expect(page.getByTestId('online')).toHaveText('— PLAYERS ONLINE');
    await shot('match-play-offline');
  });

  test('in a lobby', async ({ page, open, shot }) => {
    await app({ page, open }, `standIn.site.status.lobby = { id: 'lobby-1' };`);
    await run(page, 2500);
    // the service decides whether a player in a lobby may queue
    await expect(page.getByTestId('play')).toContainText('PLAY ONLINE');
    await expect(page.getByTestId('play')).toBeEnabled();
    await expect(page.getByTestId('freeplay')).toBeEnabled();
    await shot('match-play-in-lobby');
  });

  test('coming soon', async ({ page, open, shot }) => {
    await app({ page, open }, 'standIn.site.ver.rankedEnabled = false;', { 'kam.mode': '"ranked"' },
      { ver: { rankedEnabled: false, forge: '47.4.0', mods: [] } });
    await expect(page.getByTestId('mode-ranked')).toContainText('COMING SOON');
    await expect(page.getByTestId('play')).toBeDisabled();
    // No grey step applies, so the disabled button keeps its gold; the saved card is drawn chosen.
    await expect(page.getByTestId('play')).toHaveCSS('background-color', 'rgb(241, 154, 15)');
    await expect(page.getByTestId('mode-ranked')).toHaveCSS('opacity', '1');
    await expect(page.getByTestId('mode-ranked')).toHaveClass(/selected/);
    await expect(page.getByTestId('rank')).toHaveText('UNRANKED');
    await shot('match-play-coming-soon');
  });

  test('ranked locked', async ({ page, open, shot }) => {
    await app({ page, open }, 'standIn.site.player.rankedUnlocked = false;', { 'kam.mode': '"ranked"' });
    await run(page, 2000);
    await expect(page.getByTestId('play')).toContainText('RANKED UNLOCKS AFTER 3 GAMES');
    await expect(page.getByTestId('play')).toBeEnabled();
    await shot('match-play-ranked-locked');
  });

  test('update pending', async ({ page, open, shot }) => {
    // The update turns up at the first timed check, after the boot.
    await app({ page, open }, `standIn.answers.boot = (args, si) => (args?.quick ? { ...si.world.boot, update: '0.1.28' } : { ...si.world.boot });`);
    await run(page, 60000);
    await expect(page.getByTestId('play')).toContainText('RESTART TO UPDATE');
    await expect(page.getByTestId('play')).toBeDisabled();
    await shot('match-play-update-pending');
  });
});

// The site's clock moves with the page's: `now` is read each time a reply is made.
const NOW = "get now() { return new Date().toISOString(); }";
const OFFER = (extra = '') => `standIn.site.queue(); standIn.site.offer({ id: 'o1', ${NOW}, expiresAt: '${iso(12000)}',
  queue: 'ranked_1v1', mode: '1v1', region: 'eu', players: 2, acceptedCount: 0, accepted: false ${extra} });`;

test.describe('match found', () => {
  test('new', async ({ page, open, shot }) => {
    await app({ page, open }, OFFER());
    await run(page, 300);
    const o = page.locator('[data-overlay="found"]');
    await expect(o).toContainText('MATCH FOUND');
    await expect(o).toContainText('RANKED 1V1 · EUROPE');
    await expect(o).toContainText('0 / 2 ACCEPTED');
    await expect(o.getByRole('button', { name: 'ACCEPT' })).toBeVisible();
    await expect(o.getByRole('button', { name: 'DECLINE' })).toBeVisible();
    await shot('match-found-new');
  });

  test('accepted', async ({ page, open, shot }) => {
    await app({ page, open }, OFFER());
    await page.getByRole('button', { name: 'ACCEPT' }).click();
    await run(page, 300);
    const o = page.locator('[data-overlay="found"]');
    await expect(o).toContainText('ACCEPTED · WAITING FOR OTHER PLAYERS');
    await expect(o).toContainText('1 / 2 ACCEPTED');
    await shot('match-found-accepted');
  });

  test('last seconds', async ({ page, open, shot }) => {
    await app({ page, open }, OFFER());
    await run(page, 8000);
    await expect(page.getByTestId('found-seconds')).toHaveText(/^[34]S$/);
    await expect(page.getByTestId('found-seconds')).toHaveCSS('color', 'rgb(255, 106, 77)');
    await shot('match-found-last-seconds');
  });
});

const VOTE = (fog) => `standIn.site.offer({ id: 'o1', ${NOW}, phase: 'vote', voteEndsAt: '${iso(15000)}',
  accepted: true, acceptedCount: 2, players: 2, queue: 'ranked_1v1', mode: '1v1', region: 'eu', voted: 1, total: 2,
  candidates: [{ folder: 'ashen_pass', name: 'Ashen Pass' }, { folder: 'frost_keep', name: 'Frost Keep' }, { folder: 'red_mesa' }],
  mapVotes: { ashen_pass: 1 } ${fog ? ", fogVotes: { on: 1, off: 0 }" : ''} });`;

test.describe('vote', () => {
  test('with fog', async ({ page, open, shot }) => {
    await app({ page, open }, VOTE(true));
    await run(page, 300);
    const o = page.locator('[data-overlay="vote"]');
    await expect(o).toContainText('VOTE ON THE MATCH');
    await expect(o).toContainText('MATCH ACCEPTED · RANKED 1V1 · EUROPE');
    await expect(o.getByTestId('vote-map')).toHaveCount(3);
    await expect(o).toContainText('FOG OF WAR');
    await o.getByTestId('vote-map').nth(1).click();
    await run(page, 300);
    await expect(o.getByTestId('vote-map').nth(1)).toContainText('YOUR VOTE');
    await expect(page.getByTestId('vote-status')).toHaveText('2 / 2 VOTED · PICK A MAP AND FOG');
    await shot('match-vote-fog');
  });

  test('without fog', async ({ page, open, shot }) => {
    await app({ page, open }, VOTE(false));
    await run(page, 300);
    const o = page.locator('[data-overlay="vote"]');
    await expect(o).not.toContainText('FOG OF WAR');
    await expect(page.getByTestId('vote-status')).toHaveText('1 / 2 VOTED · PICK A MAP');
    await expect(o).toContainText('TIES ARE PICKED AT RANDOM');
    await shot('match-vote-no-fog');
  });
});

// The match is assigned at the second status poll, about 2 s after the application opened
// (at the first one it would be a match left behind).
const LATE = `let polls = 0; standIn.site.replies['GET /api/launcher/me'] = (b, site) => (++polls === 1 ? { player: site.player, status: {} } : undefined);`;
// Quick checks held until released; `play` held too when asked.
const HOLD = `standIn.answers.install = (a, st) => a && a.quick ? new Promise((r) => (window.__quick = () => r(st.site.ver))) : st.site.ver;`;

test.describe('starting', () => {
  const steps = [
    ['lock', '', 2300, 'Confirming players…'],
    ['server', '', 3100, 'Finding a free server…'],
    ['map', '', 6000, 'Setting up the battlefield…'],
  ];
  for (const [id, extra, at, detail] of steps) {
    test(`step ${id}`, async ({ page, open, shot }) => {
      await app({ page, open }, `${LATE} ${HOLD} standIn.site.match(${MATCH}); ${extra}`);
      await run(page, at);
      const o = page.locator('[data-overlay="starting"]');
      await expect(o.locator(`[data-step="${id}"]`)).toHaveAttribute('data-state', 'active');
      await expect(o.locator(`[data-step="${id}"]`)).toContainText(detail);
      await expect(o).toContainText('STARTING MATCH');
      await expect(o).toContainText('ASHEN PASS');
      await shot(`match-starting-${id}`);
    });
  }

  test('step files', async ({ page, open, shot }) => {
    await app({ page, open }, `${LATE} ${HOLD} standIn.site.match({ ...${MATCH}, host: 'h', port: 25601 }); standIn.hold('play');`);
    await run(page, 6000);
    await act(page, () => window.__standin.emit('progress', { stage: 'mods', done: 12, total: 40, downloading: true }));
    await run(page, 300);
    const o = page.locator('[data-overlay="starting"]');
    await expect(o.locator('[data-step="map"]')).toHaveAttribute('data-state', 'done');
    await expect(o.locator('[data-step="files"]')).toHaveAttribute('data-state', 'active');
    await expect(o.locator('[data-step="files"]')).toContainText('Downloading updates');
    await expect(o.locator('[data-step="files"]')).toContainText('12 / 40');
    await shot('match-starting-files');
  });

  test('step ready', async ({ page, open, shot }) => {
    await app({ page, open }, `${LATE} standIn.site.match({ ...${MATCH}, host: 'h' }); standIn.hold('play');`);
    await run(page, 5600);
    const o = page.locator('[data-overlay="starting"]');
    await expect(o.locator('[data-step="ready"]')).toHaveAttribute('data-state', 'active');
    await expect(o.locator('[data-step="ready"]')).toContainText('Everyone’s server is up, joining now');
    await expect(o.locator('[data-step="server"]')).toContainText('EU-3 reserved for your match');
    await shot('match-starting-ready');
  });

  test('step launch', async ({ page, open, shot }) => {
    await app({ page, open }, `${LATE} standIn.site.match({ ...${MATCH}, host: 'h' }); standIn.hold('play');`);
    await run(page, 7000);
    const o = page.locator('[data-overlay="starting"]');
    await expect(o.locator('[data-step="launch"]')).toHaveAttribute('data-state', 'active');
    await expect(o.locator('[data-step="launch"]')).toContainText('Get ready, the game is opening');
    await shot('match-starting-launch');
  });

  test('in game, not yet connected', async ({ page, open, shot }) => {
    await app({ page, open }, `${LATE} standIn.site.match({ ...${MATCH}, host: 'h' });`);
    await run(page, 8500);
    const o = page.locator('[data-overlay="starting"]');
    await expect(page.getByTestId('start-kicker')).toHaveText('IN GAME');
    await expect(o.locator('[data-state="done"]')).toHaveCount(6);
    await expect(page.getByTestId('start-percent')).toHaveAttribute('data-percent', '100');
    await shot('match-starting-done');
  });
});

test('in game', async ({ page, open, shot }) => {
  await app({ page, open }, `standIn.site.match({ ...${MATCH}, host: 'h', connected: true, state: 'RUNNING', startedAt: '${iso(-125000)}' });`);
  await run(page, 8000);
  const v = page.locator('[data-view="ingame"]');
  await expect(v).toContainText('MATCH IN PROGRESS');
  await expect(v).toContainText('Minecraft is running. Results show up here when the match ends.');
  await expect(page.getByTestId('game-clock')).toHaveText('2:13');
  await expect(page.locator('[data-overlay="starting"]')).toHaveCount(0);
  await shot('match-in-game');
});

const RESULT = (winner) => `standIn.site.status.lastResult = { matchId: 'r-${winner}', winner: ${winner}, ranked: true, mode: '2v2',
  map: 'ashen_pass', durationSeconds: 754, delta: ${winner ? 12 : -9},
  players: [{ name: 'Pal_Archer', team: 1, faction: 'villagers', delta: ${winner ? 11 : -8} },
    { name: 'Steve_Builder', team: 1, faction: 'piglins', delta: ${winner ? 12 : -9} },
    { name: 'Rival', team: 2, faction: 'monsters' }, { name: 'Bot', isBot: true, team: 2, faction: 'piglins' }] };`;

test('victory', async ({ page, open, shot }) => {
  await app({ page, open }, RESULT(true));
  await run(page, 1500);
  const v = page.locator('[data-view="result"]');
  await expect(v).toContainText('VICTORY');
  await expect(v).toContainText('RANKED 2V2 · ASHEN PASS · 12:34 · VS RIVAL, BOT');
  await expect(page.getByTestId('rating-value')).toHaveText('+12 RP');
  await expect(page.getByTestId('rating-line')).toHaveText('GOLD · 1,228 → 1,240');
  await expect(v.locator('.card').first()).toContainText('ALLY');
  await expect(page.getByTestId('card-me')).toContainText('YOU');
  await expect(v.getByRole('button', { name: 'PLAY AGAIN' })).toBeVisible();
  await expect(v.getByRole('button', { name: 'CONTINUE' })).toBeVisible();
  // The title's glow (a 40 px drop shadow, visible for some 60 px) is drawn only inside the
  // title's box: the box holds that much room around its letters on every side.
  const room = await v.locator('h1').evaluate((h) => {
    const css = getComputedStyle(h);
    return Math.min(...['Top', 'Right', 'Bottom', 'Left'].map((side) => parseFloat(css[`padding${side}`])));
  });
  expect(room).toBeGreaterThanOrEqual(60);
  await shot('match-victory');
});

test('defeat', async ({ page, open, shot }) => {
  await app({ page, open }, RESULT(false));
  await run(page, 1500);
  const v = page.locator('[data-view="result"]');
  await expect(v).toContainText('DEFEAT');
  await expect(page.getByTestId('rating-value')).toHaveText('-9 RP');
  await expect(page.getByTestId('rating-value')).toHaveCSS('color', 'rgb(255, 106, 77)');
  await shot('match-defeat');
});

test.describe('rejoin', () => {
  test('crashed', async ({ page, open, shot }) => {
    await app({ page, open }, `standIn.site.match({ ...${MATCH}, host: 'h', connected: true, state: 'RUNNING' });`);
    await run(page, 6000);
    await act(page, () => window.__standin.emit('game-exit', 1));
    await run(page, 100);
    const o = page.locator('[data-overlay="rejoin"]');
    await expect(o).toContainText('GAME CRASHED');
    await expect(o).toContainText('Minecraft closed during your match');
    await expect(o).toContainText('The match on EU-3 is still running.');
    await expect(page.getByTestId('rejoin-left')).toHaveText(/^(3:00|2:59)$/);
    await expect(o.getByRole('button', { name: 'REJOIN' })).toBeVisible();
    await expect(o.getByRole('button', { name: 'LEAVE MATCH' })).toBeVisible();
    await expect(o.getByRole('button', { name: 'CRASH LOG' })).toBeVisible();
    await shot('match-rejoin-crashed');
  });

  test('left', async ({ page, open, shot }) => {
    await app({ page, open }, `standIn.site.match({ ...${MATCH}, host: 'h', state: 'RUNNING', rejoinDeadline: '${iso(95000)}' });`);
    await run(page, 3000);
    const o = page.locator('[data-overlay="rejoin"]');
    await expect(o).toContainText('MATCH IN PROGRESS');
    await expect(o).toContainText('You left a running match');
    await expect(page.getByTestId('rejoin-left')).toHaveText(/^1:3[23]$/);
    const plays = await act(page, () => window.__standin.callsOf('play').length);
    expect(plays).toBe(0);
    await shot('match-rejoin-left');
  });

  test('another game holds the launch slot: a way out, and no crash claimed', async ({ page, open, shot }) => {
    await app({ page, open }, 'standIn.answers.play = () => null;');
    // the match starts while another game holds the slot
    await page.evaluate(`window.__standin.site.match({ ...${MATCH}, host: 'h', state: 'RUNNING' })`);
    // the next poll launches; the answer waits 2 s for a "game-started" that never comes
    await run(page, 4500);
    const o = page.locator('[data-overlay="rejoin"]');
    await expect(o).toContainText('MATCH IN PROGRESS');
    await expect(o).toContainText('FINISH YOUR CURRENT GAME');
    await expect(o).not.toContainText('CRASHED');
    await expect(o).not.toContainText('Minecraft closed');
    await expect(o.getByRole('button', { name: 'LEAVE MATCH' })).toBeVisible();
    await expect(o.getByRole('button', { name: 'REJOIN' })).toBeVisible();
    await expect(o.getByRole('button', { name: 'CRASH LOG' })).toHaveCount(0);
    await expect(page.getByRole('status')).toHaveCount(0);
    await shot('match-rejoin-held');
  });
});
