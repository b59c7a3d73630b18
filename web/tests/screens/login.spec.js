import { expect, test } from './helper.js';

test('sign-in idle: emblem, title, the Microsoft button and its hint', async ({ page, open, shot }) => {
  await open();
  await expect(page.getByText('SIGN IN TO PLAY')).toBeVisible();
  await expect(page.getByText('OPENS A MICROSOFT SIGN-IN WINDOW')).toBeVisible();
  await expect(page.getByRole('button', { name: 'SIGN IN WITH MICROSOFT' })).toBeVisible();
  await shot('login-idle');
});

test('sign-in error: the message under the button', async ({ page, open, shot }) => {
  await open({ fail: { login: 'This Microsoft account does not own Minecraft.' } });
  await page.getByRole('button', { name: 'SIGN IN WITH MICROSOFT' }).click();
  await expect(page.getByRole('alert')).toHaveText('This Microsoft account does not own Minecraft.');
  await shot('login-error');
});

test('sign-in waiting: OPEN AGAIN keeps waiting, CANCEL turns idle without an error', async ({ page, open, shot }) => {
  await open({ hold: ['login'] });
  await page.getByRole('button', { name: 'SIGN IN WITH MICROSOFT' }).click();
  await expect(page.getByText('CHECK THE SIGN-IN WINDOW')).toBeVisible();
  await shot('login-waiting');
  await page.getByRole('button', { name: 'OPEN AGAIN' }).click();
  await page.evaluate(() => window.__standin.refuse('login', 'Sign-in cancelled.'));
  await expect(page.getByText('CHECK THE SIGN-IN WINDOW')).toBeVisible();
  await page.getByRole('button', { name: 'CANCEL' }).click();
  await expect(page.getByText('SIGN IN TO PLAY')).toBeVisible();
  await expect(page.getByRole('alert')).toHaveCount(0);
});

test('sign-in done: head, name, CONTINUE into the application', async ({ page, open, shot }) => {
  await open();
  await page.getByRole('button', { name: 'SIGN IN WITH MICROSOFT' }).click();
  await expect(page.getByText('SIGNED IN', { exact: true })).toBeVisible();
  await expect(page.getByText('Steve_Builder')).toBeVisible();
  await expect(page.getByRole('button', { name: 'NOT YOU? USE ANOTHER ACCOUNT' })).toBeVisible();
  await shot('login-done');
  await page.getByRole('button', { name: 'CONTINUE' }).click();
  await expect(page.locator('.app')).toBeVisible();
});

test('expired sign-in: the overlay over the application, SIGN IN AGAIN waits', async ({ page, open, shot }) => {
  await open({ resume: { name: 'Steve_Builder', uuid: 'u1' }, hold: ['login'] },
    { 'kam.termsAccepted': '1' }, "standIn.site.replies['GET /api/launcher/me'] = kit.httpStatus(401);");
  await expect(page.getByText('SIGN-IN EXPIRED')).toBeVisible();
  await expect(page.getByText(/Your Microsoft session for Steve_Builder has ended/)).toBeVisible();
  await shot('expired');
  await page.getByRole('button', { name: 'SIGN IN AGAIN' }).click();
  await expect(page.getByText('CHECK THE SIGN-IN WINDOW')).toBeVisible();
});
