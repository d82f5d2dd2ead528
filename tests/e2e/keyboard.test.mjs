// The main window with the keyboard alone, in the real webview: the guided
// tour takes the focus on its card, keeps Tab there and gives the focus back
// when it ends; Tab passes the editor's card preview by. The keys are real
// key presses (WebDriver actions), so Tab moves the focus the way the
// browser does, hidden and inert elements included.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { sleep, startApp, stopApp, waitFor } from './harness.mjs';
import { ctrl, hasCommand, returningUser } from './screens-two.mjs';

// Key values of the WebDriver protocol.
const KEYS = { Tab: '\uE004', Shift: '\uE008', Escape: '\uE00C', ArrowRight: '\uE014' };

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

  it('the tour focuses its main button once the card shows, and Tab stays on the card', async () => {
    assert.ok(ready, 'the settings of a returning user could not be stored');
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
    // Settings' button went with its screen: the focus lands on the screen
    // the tour ended on, not on the page's body.
    await sleep(200);
    assert.deepEqual(
      await app.execute(`const a = document.activeElement; return [a.tagName, a.getAttribute('aria-label')]`),
      ['MAIN', 'Today'],
    );
  });

  it("Tab goes round the editor without stopping on its card preview's buttons", async () => {
    assert.ok(ready, 'the settings of a returning user could not be stored');
    await ctrl(app, 'n');
    await waitFor(() => app.execute(`return !!document.querySelector('.editor-preview .card')`), { what: 'the editor' });
    await sleep(300);
    const where = () =>
      app.execute(`const a = document.activeElement;
        return { name: (a.getAttribute('aria-label') || a.textContent || a.tagName).trim(), inPreview: !!a.closest('.editor-preview .card'), inDialog: !!a.closest('[role=dialog]') };`);
    const first = await where();
    const seen = [];
    for (let i = 0; i < 120; i++) {
      await key(app, 'Tab');
      const now = await where();
      seen.push(now);
      if (now.name === first.name && i > 0) break;
    }
    assert.equal(seen.at(-1).name, first.name, 'Tab came round to where it started');
    assert.ok(seen.every((f) => f.inDialog), 'Tab stayed in the dialog');
    assert.deepEqual(seen.filter((f) => f.inPreview).map((f) => f.name), []);
    // The preview is one picture with the card's name.
    assert.deepEqual(
      await app.execute(`const c = document.querySelector('.editor-preview .card'); return [c.getAttribute('role'), c.getAttribute('aria-label')]`),
      ['img', 'Reminder: Your reminder'],
    );
    await key(app, 'Escape');
    await waitFor(() => app.execute(`return !document.querySelector('.editor-preview')`), { what: 'the editor to close' });
  });

  it('brings a step\'s element into view at the smallest window, the screen being scrolled away from it', async () => {
    assert.ok(ready, 'the settings of a returning user could not be stored');
    const base = {
      description: '', categoryId: null, recurrenceType: 'daily', scheduledDate: null, recurrenceDays: [], intervalMinutes: null,
      windowStart: null, windowEnd: null, gradientId: null, snoozeDuration: null, icon: null, ringInQuiet: false,
    };
    for (let i = 0; i < 8; i++) {
      await app.invoke('save_reminder', { input: { ...base, title: `Stretch ${i + 1}`, scheduledTimes: [`0${i + 1}:00`, `1${i}:30`] } });
    }
    await app.cmd('POST', '/window/rect', { width: 880, height: 600 });
    await waitFor(() => app.execute('return innerWidth === 880 && innerHeight === 600'), { what: 'the smallest window' });
    await ctrl(app, '5');
    await waitFor(() => app.execute(`return !!document.querySelector('.settings-tour')`), { what: 'Settings' });
    // Scrolled down to the end of Settings, where the scroll stays for the screens the tour visits.
    await app.execute(`document.querySelector('.main-area').scrollTop = 1e6; document.querySelector('.settings-tour').click()`);
    const stepShown = (n) =>
      waitFor(() => app.execute(`return document.querySelector('.tour-count')?.textContent === arguments[0]`, [`Step ${n} of 6`]), {
        what: `step ${n}`,
      });
    await stepShown(1);
    await key(app, 'ArrowRight');
    await stepShown(2);
    await key(app, 'ArrowRight');
    await stepShown(3);
    // The tools lie inside the main area's visible part, with the ring around them.
    const ringed = () =>
      app.execute(`const r = (s) => document.querySelector(s)?.getBoundingClientRect();
        const el = r('.rem-tools'), main = r('.main-area'), ring = r('.tour-ring');
        return !!el && el.top >= main.top && el.bottom <= main.bottom
          && ring.top <= el.top && ring.bottom >= el.bottom && ring.left <= el.left && ring.right >= el.right;`);
    await waitFor(ringed, { timeout: 3000, what: 'the ringed tools in view' });
    await key(app, 'Escape');
    await waitFor(() => app.execute(`return !document.querySelector('.tour')`), { what: 'the tour to close' });
  });
});
