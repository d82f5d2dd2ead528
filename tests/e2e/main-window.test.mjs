// The main window as a user meets it: the first launch (welcome letter,
// usage consent, then the window itself) and closing it with Ctrl+W, after
// which the tray brings it back, on Today.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { afterEach, describe, it } from 'node:test';

import { App, showsPage, sleep, startApp, stopApp, trayClick, waitFor } from './harness.mjs';

let xdotool = true;
try {
  execFileSync('xdotool', ['version'], { stdio: 'ignore' });
} catch {
  xdotool = false;
}

const dialogs = (app) =>
  app.execute(`return [...document.querySelectorAll('[role="dialog"]')].map((d) =>
    document.getElementById(d.getAttribute('aria-labelledby'))?.textContent ?? '')`);
const mainLabel = (app) => app.execute(`return document.querySelector('main')?.getAttribute('aria-label') ?? null`);
const click = (app, text) =>
  app.execute(
    `const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0]);
     if (!b) throw new Error('no button ' + arguments[0]);
     b.click();`,
    [text],
  );

// The settings commands come with the back end's command set; a build
// without them cannot store the first launch's answers.
async function lacksSettingsCommands(app) {
  const probe = await app.invoke('get_settings');
  return probe.err !== undefined && /not found/.test(String(probe.err));
}

describe('main window', () => {
  let home;
  let app;
  afterEach(async () => {
    await stopApp(app, home);
    app = undefined;
  });

  it('greets a first launch with the welcome letter, then the consent, then the window', async (t) => {
    ({ home, app } = await startApp());
    if (await lacksSettingsCommands(app)) {
      t.skip('this build has no settings commands yet: the letter and the consent cannot be answered');
      return;
    }
    await waitFor(async () => (await dialogs(app)).length > 0, { what: 'the welcome letter' });
    assert.deepEqual(await dialogs(app), ['A message from Ivlora']);
    assert.match(await app.execute('return document.body.textContent'), /Hi, I'm Ivlora/);

    await click(app, "Let's Begin");
    await waitFor(async () => (await dialogs(app)).join() === 'Help make Ivlora better', {
      what: 'the usage consent after the letter',
    });
    // The consent has no way around it: no close button, and Escape keeps it.
    assert.equal(await app.execute(`return !!document.querySelector('[role="dialog"] [aria-label="Close"]')`), false);
    await app.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
    assert.deepEqual(await dialogs(app), ['Help make Ivlora better']);

    await click(app, 'Allow');
    await waitFor(async () => (await dialogs(app)).length === 0, { what: 'the consent to go' });
    assert.equal(await mainLabel(app), 'Today');
    assert.equal(await app.execute(`return localStorage.getItem('ivlora-tour')`), 'pending');
  });

  it('remembers the first launch: the next start goes straight to Today', async (t) => {
    ({ home, app } = await startApp());
    if (await lacksSettingsCommands(app)) {
      t.skip('this build has no settings commands yet');
      return;
    }
    await waitFor(async () => (await dialogs(app)).length > 0, { what: 'the welcome letter' });
    await click(app, "Let's Begin");
    await waitFor(async () => (await dialogs(app)).join() === 'Help make Ivlora better', { what: 'the consent' });
    await click(app, "Don’t Allow");
    await waitFor(async () => (await dialogs(app)).length === 0, { what: 'the consent to go' });
    const stored = (await app.invoke('get_settings')).ok;
    assert.equal(stored.welcomeShown, true);
    assert.equal(stored.usageChoice, 'off');

    await app.stop();
    app = await App.start(home);
    await waitFor(async () => (await mainLabel(app)) === 'Today', { what: 'the frame' });
    // Long enough for the letter or the consent to have come, were they due.
    await sleep(800);
    assert.deepEqual(await dialogs(app), []);
  });

  it('closes on Ctrl+W and comes back from the tray on Today', { skip: !xdotool && 'xdotool is not installed' }, async () => {
    ({ home, app } = await startApp({ privateDisplay: true }));
    await waitFor(async () => (await app.execute('return document.visibilityState')) === 'visible');
    await waitFor(async () => (await mainLabel(app)) === 'Today', { what: 'the frame' });
    const env = { ...process.env, DISPLAY: home.display };
    const window = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid()), '--name', '^Ivlora$'], { env })
      .toString()
      .trim()
      .split('\n')[0];
    const press = (keys) => execFileSync('xdotool', ['key', '--window', window, keys], { env });

    // Away from Today first, so coming back on Today means a fresh start.
    press('ctrl+2');
    await waitFor(async () => (await mainLabel(app)) === 'Reminders', { what: 'Reminders' });
    const pid = app.pid();
    press('ctrl+w');
    await app.switchTo('notify.html');
    await waitFor(async () => !(await app.windows()).some((w) => showsPage(w.url, 'index.html')), {
      what: 'the main window to close',
    });
    assert.ok(pid === app.pid());

    trayClick(home, 'Open Ivlora');
    await app.switchTo('index.html');
    await waitFor(async () => (await mainLabel(app)) === 'Today', { what: 'the main window on Today' });
    assert.equal(await app.execute('return location.hash'), '#/today');
  });
});
