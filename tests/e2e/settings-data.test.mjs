// Settings and the user's data in the real program: a setting survives a
// restart; a backup exported from Settings and imported through the file
// picker brings the old data back; a damaged file changes nothing; reset
// returns to first-launch content; the chooser and the tour.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { App, sleep, startApp, stopApp, waitFor } from './harness.mjs';
import { chooseFile, click, ctrl, hasCommand, press, returningUser, seeText, toasts, waitToast } from './screens-two.mjs';

// The commands the journeys need, each probed with arguments it refuses or
// with a plain read, so that probing changes nothing; export, clear and reset
// come with import and the crash notes.
const NEEDS = [
  ['get_settings', {}],
  ['update_settings', { settings: null }],
  ['set_reminder_enabled', {}],
  ['import_data', {}],
  ['crash_notes', {}],
];

describe('Settings and data', () => {
  let home;
  let app;
  let missing = [];
  before(async () => {
    ({ home, app } = await startApp());
    await app.switchTo('index.html');
    for (const [c, args] of NEEDS) if (!(await hasCommand(app, c, args))) missing.push(c);
    if (missing.length === 0) await returningUser(app);
  });
  after(() => stopApp(app, home));

  // The journeys need the back end's settings and data commands.
  const needCommands = () => {
    assert.deepEqual(missing, [], `the back end lacks ${missing.join(', ')}`);
  };

  const openSection = async (label) => {
    // The shortcut goes again on every try: a page still starting may not
    // listen for it yet.
    await waitFor(
      async () =>
        (await ctrl(app, '5'), true) &&
        app.execute(
          `const b = [...document.querySelectorAll('.settings-section')].find((x) => x.textContent.startsWith(arguments[0]));
           b?.click();
           return !!b;`,
          [label],
        ),
      { what: `the section ${label}` },
    );
    await sleep(200);
  };

  const titles = async () => ((await app.invoke('list_reminders')).ok ?? []).map((r) => `${r.title}:${r.enabled}`).sort();

  it('a setting changed on the screen is still there after a restart', async () => {
    needCommands();
    await openSection('On screen');
    const before = (await app.invoke('get_settings')).ok.gentleSnooze;
    await click(app, 'Gentler snoozing');
    await waitFor(async () => (await app.invoke('get_settings')).ok.gentleSnooze === !before, { what: 'the setting saved' });

    await app.stop();
    app = await App.start(home);
    await app.switchTo('index.html');
    await openSection('On screen');
    const shown = await app.execute(
      `return document.querySelector('[role="switch"][aria-label="Gentler snoozing"]').getAttribute('aria-checked')`,
    );
    assert.equal(shown, String(!before));
  });

  it('export, change, import through the picker: the old data is back', async () => {
    needCommands();
    const original = await titles();
    await openSection('Your data');
    await click(app, 'Export');
    const toast = await waitToast(app, /^Saved to /, 'the export toast');
    const path = toast.slice('Saved to '.length);
    assert.ok(existsSync(path), `${path} exists`);

    const first = (await app.invoke('list_reminders')).ok[0];
    await app.invoke('set_reminder_enabled', { id: first.id, enabled: !first.enabled });
    assert.notDeepEqual(await titles(), original);

    await chooseFile(app, '[data-testid="backup-file"]', path);
    await seeText(app, 'Restore this backup?');
    await click(app, 'Replace Everything');
    await waitToast(app, /^Backup restored: \d+ reminders?\.$/, 'the restore toast');
    assert.deepEqual(await titles(), original);
  });

  it('with no download folder named, the export lands in ~/Downloads and its toast breaks the path at slashes', async (t) => {
    if (needCommands(t)) return;
    // This home names no download folder (no user-dirs file), as on many
    // desktops; the folder people know is there all the same.
    const downloads = join(home.root, 'Downloads');
    mkdirSync(downloads, { recursive: true });
    await openSection('Your data');
    await click(app, 'Export');
    // The journey before may have left its own export toast on screen.
    const saved = new RegExp(`^Saved to ${downloads.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}/`);
    const toast = await waitToast(app, saved, 'the export toast naming ~/Downloads').catch(async (e) =>
      assert.fail(`${e.message}; on screen: ${JSON.stringify(await toasts(app))}`),
    );
    const path = toast.slice('Saved to '.length);
    assert.equal(dirname(path), downloads);
    assert.ok(existsSync(path), `${path} exists`);

    // The character before each line break of the toast's text, as drawn.
    const lineEnds = await app.execute(`
      const el = [...document.querySelectorAll('.toast-text')].find((e) => e.textContent === arguments[0]);
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      const range = document.createRange();
      const out = [];
      let prev = null, top = null;
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        for (let i = 0; i < node.data.length; i++) {
          range.setStart(node, i);
          range.setEnd(node, i + 1);
          const rect = range.getClientRects()[0];
          if (!rect) continue;
          if (top !== null && rect.top > top + 2) out.push(prev);
          top = rect.top;
          prev = node.data[i];
        }
      }
      return out;`, [toast]);
    assert.ok(lineEnds.length >= 1, 'the path is long enough to need a second line');
    for (const c of lineEnds) assert.ok(c === '/' || c === ' ', `a line ends in ${JSON.stringify(c)}: ${lineEnds.join('')}`);
  });

  it('a damaged file leaves everything as it was and says so', async () => {
    const original = await titles();
    await openSection('Your data');
    const damaged = join(home.root, 'damaged.json');
    writeFileSync(damaged, '{"app":"Ivlora","schemaVersion":3,"reminders":[{"title":');
    await chooseFile(app, '[data-testid="backup-file"]', damaged);
    await waitToast(app, "That doesn't look like an Ivlora backup. Nothing was changed.");
    assert.equal(await app.execute(`return !!document.querySelector('[aria-label="Restore this backup?"], .modal-title')?.textContent?.includes('Restore')`), false);
    assert.deepEqual(await titles(), original);
  });

  it('a file the back end refuses leaves everything as it was', async () => {
    needCommands();
    const original = await titles();
    await openSection('Your data');
    // It passes the page's look but not the back end's checks.
    const wrong = join(home.root, 'wrong.json');
    writeFileSync(wrong, '{"app":"Ivlora","schemaVersion":3}');
    await chooseFile(app, '[data-testid="backup-file"]', wrong);
    await seeText(app, 'Restore this backup?');
    await click(app, 'Replace Everything');
    await waitFor(async () => (await app.execute(`return [...document.querySelectorAll('.toast-error')].length`)) > 0, {
      what: 'the back end refusal',
    });
    assert.deepEqual(await titles(), original);
  });

  it('reset everything returns to first-launch content', async () => {
    needCommands();
    const fresh = await startApp();
    let firstLaunch;
    try {
      await fresh.app.switchTo('index.html');
      firstLaunch = await (async () => ((await fresh.app.invoke('list_reminders')).ok ?? []).map((r) => `${r.title}:${r.enabled}`).sort())();
    } finally {
      await stopApp(fresh.app, fresh.home);
    }
    const first = (await app.invoke('list_reminders')).ok[0];
    await app.invoke('set_reminder_enabled', { id: first.id, enabled: !first.enabled });
    await openSection('Your data');
    await click(app, 'Reset Ivlora…');
    await click(app, 'Reset Everything');
    await waitToast(app, 'Ivlora was reset');
    assert.deepEqual(await titles(), firstLaunch);
    // First-launch settings, but the welcome letter is not shown again.
    const settings = (await app.invoke('get_settings')).ok;
    assert.deepEqual([settings.welcomeShown, settings.onboarded, settings.usageChoice], [true, false, 'unset']);
    // The journeys after this one start from a returning user again.
    await returningUser(app);
  });

  it('the chooser switches three reminders on and names the first to fire', async () => {
    needCommands();
    // With nothing on for today, Today offers the ideas.
    const all = (await app.invoke('list_reminders')).ok;
    for (const r of all) if (r.enabled) await app.invoke('set_reminder_enabled', { id: r.id, enabled: false });
    await ctrl(app, '1');
    await click(app, 'Browse Ideas');
    await seeText(app, 'Choose your reminders');
    await app.execute(`[...document.querySelectorAll('.chooser-row [role="switch"]')].slice(0, 3).forEach((s) => s.click())`);
    await seeText(app, '3 on');
    await click(app, 'Next');
    await click(app, 'Finish');
    const text = await waitToast(app, /^3 reminders on\./, 'the chooser toast');
    const on = (await app.invoke('list_reminders')).ok.filter((r) => r.enabled && r.nextFireAt !== null);
    assert.equal(on.length > 0, true);
    const firstToFire = on.sort((a, b) => a.nextFireAt - b.nextFireAt)[0];
    assert.match(text, new RegExp(`Next: ${firstToFire.title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} at `));
  });

  it('the tour from Settings walks its six steps across screens', async () => {
    needCommands();
    await openSection('On screen');
    await app.execute(`document.querySelector('.settings-tour').click()`);
    const step = () =>
      app.execute(`return document.querySelector('.tour-count')?.textContent ?? null`);
    const hash = () => app.execute(`return location.hash`);
    const seen = [];
    for (let i = 1; i <= 6; i++) {
      await waitFor(async () => (await step()) === `Step ${i} of 6`, { what: `step ${i}` });
      await sleep(250);
      // Each step finds its element on the screen and rings it.
      await waitFor(
        () =>
          app.execute(`const r = document.querySelector('.tour-ring:not(.is-hidden)')?.getBoundingClientRect();
                       return !!r && r.width > 0 && !document.querySelector('.tour.is-lost');`),
        { what: `the ring of step ${i}` },
      );
      seen.push(await hash());
      if (i < 6) await press(app, 'ArrowRight');
    }
    assert.deepEqual(seen, ['#/today', '#/today', '#/reminders', '#/focus', '#/progress', '#/today']);
    await click(app, 'Done');
    await waitFor(async () => (await step()) === null, { what: 'the tour to close' });
    assert.equal(await hash(), '#/today');
    assert.equal(await app.execute(`return localStorage.getItem('ivlora-tour')`), 'done');
  });
});
