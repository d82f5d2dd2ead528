// The main window's first launch as a user meets it: the welcome letter,
// the usage consent, then the window itself; and the next start, which
// asks nothing again.
import assert from 'node:assert/strict';
import { afterEach, describe, it } from 'node:test';

import { App, sleep, startApp, stopApp, waitFor } from './harness.mjs';

// The dialogs of the first launch; the guided tour that may follow them is
// not one of them.
const dialogs = (app) =>
  app.execute(`return [...document.querySelectorAll('[role="dialog"]:not([aria-label="Ivlora tour"])')].map((d) =>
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

describe('first launch', () => {
  let home;
  let app;
  afterEach(async () => {
    await stopApp(app, home);
    app = undefined;
  });

  // A first start up to its welcome letter; the letter and the consent are
  // answered through the settings commands.
  const firstStart = async () => {
    ({ home, app } = await startApp());
    assert.equal(await lacksSettingsCommands(app), false, 'the back end lacks get_settings');
    await waitFor(async () => (await dialogs(app)).length > 0, { what: 'the welcome letter' });
  };
  const toConsent = async () => {
    await click(app, "Let's Begin");
    await waitFor(async () => (await dialogs(app)).join() === 'Help make Ivlora better', {
      what: 'the usage consent after the letter',
    });
  };

  it('greets a first launch with the welcome letter, then the consent, then the window', async () => {
    await firstStart();
    assert.deepEqual(await dialogs(app), ['A message from Ivlora']);
    assert.match(await app.execute('return document.body.textContent'), /Hi, I'm Ivlora/);

    await toConsent();
    // The consent has no way around it: no close button, and Escape keeps it.
    assert.equal(await app.execute(`return !!document.querySelector('[role="dialog"] [aria-label="Close"]')`), false);
    await app.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
    assert.deepEqual(await dialogs(app), ['Help make Ivlora better']);

    await click(app, 'Allow');
    await waitFor(async () => (await dialogs(app)).length === 0, { what: 'the consent to go' });
    assert.equal(await mainLabel(app), 'Today');
    assert.equal(await app.execute(`return localStorage.getItem('ivlora-tour')`), 'pending');
  });

  it('remembers the first launch: the next start goes straight to Today', async () => {
    await firstStart();
    await toConsent();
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
});
