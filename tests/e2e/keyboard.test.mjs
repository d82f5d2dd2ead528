// The main window with the keyboard alone, in the real webview: the guided
// tour takes the focus on its card, keeps Tab there and gives the focus back
// when it ends; Tab passes the editor's card preview by; every dialog keeps
// Tab and Shift+Tab inside it; an action that
// removes the focused button leaves the focus on a control nearby. The keys are real
// key presses (WebDriver actions), so Tab moves the focus the way the
// browser does, hidden and inert elements included.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { pressKey, sleep, startApp, stopApp, typeKeys, waitFor } from './harness.mjs';
import { chooseFile, click, ctrl, hasCommand, returningUser } from './screens-two.mjs';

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
      await pressKey(app, 'Tab', { shift });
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
      await pressKey(app, 'Tab');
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
    await pressKey(app, 'Escape');
    await waitFor(() => app.execute(`return !document.querySelector('.editor-preview')`), { what: 'the editor to close' });
  });

  // The webview reports Shift+Tab as a key of its own ("Unidentified",
  // code Tab); each dialog keeps it inside as it keeps Tab, whatever lies
  // behind (Settings' buttons, the types of the Reminders screen).
  it('every dialog keeps 40 presses of Tab and of Shift+Tab inside it', async () => {
    assert.ok(ready, 'the settings of a returning user could not be stored');
    const saved = await app.invoke('save_category', { input: { id: null, name: 'Card C', icon: 'sparkles', gradientId: 'aqua' } });
    assert.equal(saved.err, undefined, saved.err);
    const backup = join(home.root, 'backup.json');
    writeFileSync(backup, JSON.stringify({ app: 'Ivlora', schemaVersion: 3 }));
    const dialogOpen = (title) =>
      waitFor(() => app.execute(`return [...document.querySelectorAll('[role=dialog] h2')].some((h) => h.textContent === arguments[0])`, [title]), {
        what: `the dialog ${title}`,
      });
    const settingsData = async () => {
      await app.execute(`localStorage.setItem('pavix.settings.section', 'data')`);
      await ctrl(app, '5');
      await waitFor(() => app.execute(`return !!document.querySelector('[data-testid="backup-file"]')`), { what: 'Your data' });
    };
    const types = async () => {
      await ctrl(app, '2');
      await click(app, 'Types');
      await dialogOpen('Reminder types');
    };
    const dialogs = [
      ['New reminder', async () => (await settingsData(), ctrl(app, 'n'))],
      ['Reminder types', types],
      ['New type', async () => (await types(), click(app, 'New Type'))],
      ['Delete “Card C”?', async () => (await types(), click(app, 'Delete Card C'))],
      ['Restore this backup?', async () => (await settingsData(), chooseFile(app, '[data-testid="backup-file"]', backup))],
    ];
    const where = () =>
      app.execute(`const a = document.activeElement;
        const d = [...document.querySelectorAll('[role=dialog]')].at(-1);
        return { inside: !!d && d.contains(a), name: (a.getAttribute('aria-label') || a.textContent || a.tagName).trim().slice(0, 40) };`);
    for (const [title, open] of dialogs) {
      await open();
      await dialogOpen(title);
      await sleep(200);
      const outside = [];
      const names = new Set();
      for (const shift of [true, false]) {
        for (let i = 0; i < 40; i++) {
          await pressKey(app, 'Tab', { shift });
          const f = await where();
          names.add(f.name);
          if (!f.inside) outside.push(`${title}: ${shift ? 'Shift+Tab' : 'Tab'} ${i + 1} on ${f.name}`);
        }
      }
      assert.deepEqual(outside, []);
      assert.ok(names.size > 1, `${title}: the keys went round its controls`);
      // Escape closes the top dialog only; the types dialog under its question goes next.
      for (let i = 0; i < 2; i++) {
        await pressKey(app, 'Escape');
        await sleep(150);
      }
      await waitFor(() => app.execute(`return !document.querySelector('[role=dialog]')`), { what: `${title} to close` });
    }
  });

  // Where the action takes away the pressed button (or disables it while it
  // runs, which the webview answers by dropping the focus), the next Tab
  // must not start again from the top of the window.
  const focusOn = (app, selector, text) =>
    app.execute(
      `const b = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]); b.focus(); return document.activeElement === b;`,
      [selector, text],
    );
  const focusName = async (app) => (await focus(app)).name;

  it('Clear History with the keyboard: Cancel after asking, the button again after clearing', async () => {
    assert.ok(ready, 'the settings of a returning user could not be stored');
    await app.execute(`localStorage.setItem('pavix.settings.section', 'data')`);
    await ctrl(app, '5');
    await waitFor(() => focusOn(app, '.settings-pane button, button', 'Clear History'), { what: 'the Clear History button' });
    await pressKey(app, 'Enter');
    await waitFor(async () => (await focusName(app)) === 'Cancel', { timeout: 2000, what: 'the focus on Cancel' });
    await pressKey(app, 'Tab', { shift: true });
    assert.equal(await focusName(app), 'Clear History');
    await pressKey(app, 'Enter');
    await waitFor(() => app.execute(`return document.body.textContent.includes('History cleared')`), { what: 'the history cleared' });
    await sleep(200);
    assert.deepEqual(
      await app.execute(`const a = document.activeElement; return [a.textContent.trim(), !!a.closest('.main-area'), document.querySelectorAll('.main-area button.button-danger').length]`),
      ['Clear History', true, 0],
    );
  });

  it('saving a type with the keyboard leaves the focus on it in the types dialog', async () => {
    assert.ok(ready, 'the settings of a returning user could not be stored');
    await ctrl(app, '2');
    await waitFor(() => focusOn(app, 'button', 'Types'), { what: 'the Types button' });
    await pressKey(app, 'Enter');
    await waitFor(() => focusOn(app, '[role=dialog] button', 'New Type'), { what: 'the types dialog' });
    await pressKey(app, 'Enter');
    await waitFor(async () => (await focus(app)).name === 'INPUT', { timeout: 2000, what: 'the focus on the name' });
    await typeKeys(app, 'Lawn');
    assert.ok(await focusOn(app, '[role=dialog] button', 'Save'));
    await pressKey(app, 'Enter');
    await waitFor(() => app.execute(`return document.body.textContent.includes('Type added')`), { what: 'the type saved' });
    await sleep(200);
    assert.deepEqual(
      await app.execute(`const a = document.activeElement; return [a.getAttribute('aria-label'), !!a.closest('[role=dialog]')]`),
      ['Edit Lawn', true],
    );
    await pressKey(app, 'Escape');
    await waitFor(() => app.execute(`return !document.querySelector('[role=dialog]')`), { what: 'the dialog to close' });
  });

  it('switching a reminder off from its tile leaves the focus on the next tile', async () => {
    assert.ok(ready, 'the settings of a returning user could not be stored');
    const base = {
      description: '', categoryId: null, recurrenceType: 'daily', scheduledDate: null, recurrenceDays: [], intervalMinutes: null,
      windowStart: null, windowEnd: null, gradientId: null, snoozeDuration: null, icon: null, ringInQuiet: false,
    };
    // Every day at two times, so that each has a next time whatever the hour.
    for (const [title, times] of [['Walk', ['00:01', '23:58']], ['Nap', ['00:02', '23:59']]]) {
      const saved = await app.invoke('save_reminder', { input: { ...base, title, scheduledTimes: times } });
      assert.equal(saved.err, undefined, saved.err);
    }
    await ctrl(app, '2');
    await waitFor(() => focusOn(app, '.rem-tools button', 'List'), { what: 'the List view button' });
    await pressKey(app, 'Enter');
    const label = 'Turn off Walk';
    await waitFor(
      () => app.execute(`const s = document.querySelector('[aria-label="' + arguments[0] + '"]'); s?.focus(); return !!s && document.activeElement === s`, [label]),
      { what: 'the switch of Walk' },
    );
    await pressKey(app, 'Enter');
    await waitFor(() => app.execute(`return !document.querySelector('[aria-label="Turn off Walk"]')`), { what: 'Walk to rest' });
    await sleep(200);
    assert.deepEqual(
      await app.execute(`const a = document.activeElement; return [a.className, a.closest('.rem-tile')?.querySelector('.rem-tile-title')?.textContent ?? null]`),
      ['rem-tile-main', 'Nap'],
    );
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
    await pressKey(app, 'ArrowRight');
    await stepShown(2);
    await pressKey(app, 'ArrowRight');
    await stepShown(3);
    // The tools lie inside the main area's visible part, with the ring around them.
    const ringed = () =>
      app.execute(`const r = (s) => document.querySelector(s)?.getBoundingClientRect();
        const el = r('.rem-tools'), main = r('.main-area'), ring = r('.tour-ring');
        return !!el && el.top >= main.top && el.bottom <= main.bottom
          && ring.top <= el.top && ring.bottom >= el.bottom && ring.left <= el.left && ring.right >= el.right;`);
    await waitFor(ringed, { timeout: 3000, what: 'the ringed tools in view' });
    await pressKey(app, 'Escape');
    await waitFor(() => app.execute(`return !document.querySelector('.tour')`), { what: 'the tour to close' });
  });
});
