// The main window with the keyboard alone, in the real webview: the guided
// tour takes the focus on its card and keeps Tab there. The keys are real
// key presses (WebDriver actions), so Tab moves the focus the way the
// browser does, hidden and inert elements included.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { sleep, startApp, stopApp, waitFor } from './harness.mjs';
import { hasCommand, returningUser } from './screens-two.mjs';

// Key values of the WebDriver protocol.
const KEYS = { Tab: '\uE004', Shift: '\uE008' };

/** Presses a key for real, with Shift held when asked. */
async function key(app, name, { shift = false } = {}) {
  const k = KEYS[name];
  const actions = shift
    ? [
        { type: 'keyDown', value: KEYS.Shift },
        { type: 'keyDown', value: k },
        { type: 'keyUp', value: k },
        { type: 'keyUp', value: KEYS.Shift },
      ]
    : [
        { type: 'keyDown', value: k },
        { type: 'keyUp', value: k },
      ];
  await app.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await app.cmd('DELETE', '/actions');
}

/** Where the focus is: its text or label, and whether it sits on the tour's card. */
const focus = (app) =>
  app.execute(`const a = document.activeElement;
    return {
      name: a === document.body ? 'body' : (a.getAttribute('aria-label') || a.textContent || a.tagName).trim(),
      onCard: !!a.closest('.tour-card'),
    };`);

describe('keyboard', () => {
  let home;
  let app;
  let ready = false;
  before(async () => {
    ({ home, app } = await startApp());
    await app.switchTo('index.html');
    ready = (await hasCommand(app, 'update_settings', { settings: null })) && (await returningUser(app));
  });
  after(() => stopApp(app, home));

  it('the tour focuses its main button once the card shows, and Tab stays on the card', async (t) => {
    if (!ready) return t.skip('this build cannot store the settings of a returning user yet');
    await app.execute(`window.dispatchEvent(new KeyboardEvent('keydown', { key: '5', ctrlKey: true, bubbles: true }))`);
    await waitFor(() => app.execute(`return !!document.querySelector('.settings-tour')`), { what: 'Settings' });
    await app.execute(`document.querySelector('.settings-tour').focus(); document.querySelector('.settings-tour').click()`);
    // The card is drawn once the first step's element is found.
    await waitFor(
      () =>
        app.execute(`const c = document.querySelector('.tour-card');
          return !!c && getComputedStyle(c).visibility === 'visible' && c.textContent.includes('Step 1 of 6');`),
      { what: 'the first card' },
    );
    await waitFor(async () => (await focus(app)).name === 'Next', { timeout: 2000, what: 'the focus on Next' });

    const seen = [];
    for (const shift of [false, false, false, true, true, true]) {
      await key(app, 'Tab', { shift });
      await sleep(50);
      seen.push(await focus(app));
    }
    assert.deepEqual(
      seen.map((f) => f.name),
      ['Skip the tour', 'Next', 'Skip the tour', 'Next', 'Skip the tour', 'Next'],
    );
    assert.ok(seen.every((f) => f.onCard));
    assert.equal(await app.execute(`return document.querySelector('.shell').inert`), true);

    await app.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
    await waitFor(() => app.execute(`return !document.querySelector('.tour')`), { what: 'the tour to close' });
    assert.equal(await app.execute(`return document.querySelector('.shell').inert`), false);
  });
});
