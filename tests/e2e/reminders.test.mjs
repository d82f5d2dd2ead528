// Journeys through the reminder screens in the real webview: make a
// reminder in the editor, find it on Today and Reminders, have the back end
// refuse a time, switch it off and on, delete and undo, search and filter,
// and a real card that Done marks on Today.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startApp, stopApp, waitFor } from './harness.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const NEEDED = ['save_reminder', 'delete_reminder', 'set_reminder_enabled', 'agenda_range', 'list_categories'];

// The element whose text (or accessible name) matches, inside an optional
// container; WebDriver then clicks it like a user would.
async function find(app, css, text, within = 'body') {
  const el = await waitFor(
    () =>
      app.execute(
        `const [css, text, within] = arguments;
         const root = document.querySelector(within);
         if (!root) return null;
         const name = (e) => (e.getAttribute('aria-label') || e.textContent || '').trim();
         return [...root.querySelectorAll(css)].find((e) => text == null || name(e) === text || (text.startsWith('~') && name(e).includes(text.slice(1)))) || null;`,
        [css, text ?? null, within],
      ),
    { what: `${css} ${text ?? ''}` },
  );
  return el[ELEMENT];
}

async function click(app, css, text, within) {
  const id = await find(app, css, text, within);
  await app.cmd('POST', `/element/${id}/click`, {});
}

// Sets a field the way typing does, so React sees the change.
async function fill(app, css, value, within = 'body') {
  await find(app, css, null, within);
  await app.execute(
    `const [css, value, within] = arguments;
     const el = document.querySelector(within).querySelector(css);
     const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set;
     setter.call(el, value);
     el.dispatchEvent(new Event('input', { bubbles: true }));`,
    [css, value, within],
  );
}

const text = (app, css = 'body') =>
  app.execute('const el = document.querySelector(arguments[0]); return el ? el.innerText : "";', [css]);

async function waitText(app, css, needle, timeout = 10000) {
  return waitFor(async () => (await text(app, css)).includes(needle), { timeout, what: `“${needle}” in ${css}` });
}


describe('reminder journeys', () => {
  let home;
  let app;
  let missing = [];
  before(async () => {
    ({ home, app } = await startApp());
    await waitFor(() => app.execute('return !!document.querySelector(".topbar")'), { what: 'the main window' });
    // A first launch greets with the welcome letter and then the usage consent.
    for (const name of ["Let's Begin", 'Allow']) {
      const pressed = await waitFor(
        () =>
          app.execute(
            `const b = [...document.querySelectorAll('[role=dialog] button')].find((x) => x.textContent.trim() === arguments[0]);
             if (b) b.click();
             return !!b;`,
            [name],
          ),
        { timeout: 5000, what: name },
      ).catch(() => false);
      if (pressed) await new Promise((r) => setTimeout(r, 600));
    }
    for (const command of NEEDED) {
      const r = await app.invoke(command, {});
      if (typeof r.err === 'string' && /not found|not allowed/.test(r.err)) missing.push(command);
    }
  });
  after(() => stopApp(app, home));
  const ready = (t) => {
    if (missing.length > 0) t.skip(`the back end lacks ${missing.join(', ')}`);
    return missing.length === 0;
  };

  it('makes a daily reminder in the editor and finds it on Today and Reminders', async (t) => {
    if (!ready(t)) return;
    await click(app, 'button', 'New reminder', '.topbar');
    await fill(app, 'input.input[maxlength="120"]', 'Water the plants', '[role="dialog"]');
    await click(app, 'button', 'Every day', '[role="dialog"]');
    await click(app, 'button', '~Add Reminder', '.modal-foot');
    await waitFor(async () => !(await app.execute('return !!document.querySelector("[role=dialog]")')), { what: 'the editor to close' });
    await waitText(app, 'main', 'Water the plants');
    await click(app, 'button', 'Reminders', '.topbar');
    await click(app, 'button', 'List', 'main');
    await waitText(app, '.rem-tile-grid', 'Water the plants');
  });

  it('shows the back end’s text in the editor footer for a time it cannot read', async (t) => {
    if (!ready(t)) return;
    await click(app, 'button', 'New reminder', '.topbar');
    await fill(app, 'input.input[maxlength="120"]', 'Broken time', '[role="dialog"]');
    await fill(app, 'input[aria-label="Time 1"]', '', '[role="dialog"]');
    await click(app, 'button', '~Add Reminder', '.modal-foot');
    await waitText(app, '.editor-error', 'is not a valid time.');
    await click(app, 'button', 'Cancel', '.modal-foot');
  });

  it('switches a reminder off and on again', async (t) => {
    if (!ready(t)) return;
    await click(app, 'button', 'Turn off Water the plants', 'main');
    await waitText(app, 'main', 'Resting');
    await click(app, 'button', 'Turn on Water the plants', 'main');
    await find(app, 'button', 'Turn off Water the plants', 'main');
    const list = await app.invoke('list_reminders');
    assert.equal(list.ok.find((r) => r.title === 'Water the plants').enabled, true);
  });

  it('deletes a reminder from the editor and Undo brings it back as a new one', async (t) => {
    if (!ready(t)) return;
    const before = (await app.invoke('list_reminders')).ok.find((r) => r.title === 'Water the plants');
    await click(app, '.rem-tile-main', '~Water the plants', 'main');
    await click(app, 'button', 'Delete', '.modal-foot');
    await waitText(app, '.toast-stack', 'Deleted “Water the plants”');
    await click(app, 'button', 'Undo', '.toast-stack');
    const back = await waitFor(async () => (await app.invoke('list_reminders')).ok.find((r) => r.title === 'Water the plants'), {
      what: 'the reminder to come back',
    });
    // Saved as a new reminder (the store may hand out the freed id again).
    const { id: _old, createdAt: _c, updatedAt: _u, nextFireAt: _n, ...was } = before;
    const { id: _new, createdAt: _c2, updatedAt: _u2, nextFireAt: _n2, ...now } = back;
    assert.deepEqual(now, was);
    await waitText(app, '.rem-tile-grid', 'Water the plants');
  });

  it('searches and filters by type', async (t) => {
    if (!ready(t)) return;
    await fill(app, 'input[type="search"]', 'plants', 'main');
    await waitText(app, 'main', 'Water the plants');
    await fill(app, 'input[type="search"]', 'zzz', 'main');
    await waitText(app, 'main', 'Nothing matches “zzz”.');
    await click(app, 'button', 'Clear Search', 'main');
    await click(app, 'button', 'Hydration', '[aria-label="Show"]');
    await waitFor(async () => !(await text(app, 'main')).includes('Water the plants'), { what: 'the type filter to hide it' });
    await click(app, 'button', 'Custom', '[aria-label="Show"]');
    await waitText(app, 'main', 'Water the plants');
    await click(app, 'button', 'All', '[aria-label="Show"]');
  });

  it('brings up a real card for a reminder due in a moment, and Done counts on Today', { timeout: 150000 }, async (t) => {
    if (!ready(t)) return;
    // The next whole minute at least 5 s away, in the program's own time zone.
    const [day, time] = await app.execute(`
      const pad = (n) => String(n).padStart(2, '0');
      const due = new Date(Date.now() + 60000);
      due.setSeconds(0, 0);
      if (due.getTime() - Date.now() < 5000) due.setMinutes(due.getMinutes() + 1);
      return [due.getFullYear() + '-' + pad(due.getMonth() + 1) + '-' + pad(due.getDate()), pad(due.getHours()) + ':' + pad(due.getMinutes())];`);
    const saved = await app.invoke('save_reminder', {
      input: {
        title: 'Card now', description: '', categoryId: null, recurrenceType: 'once', scheduledDate: day,
        scheduledTimes: [time], recurrenceDays: [], intervalMinutes: null, windowStart: null, windowEnd: null,
        gradientId: 'mint', snoozeDuration: null, icon: null, ringInQuiet: false,
      },
    });
    assert.ok(saved.ok, JSON.stringify(saved));
    await click(app, 'button', 'Today', '.topbar');
    await app.switchTo('notify.html');
    await waitText(app, 'body', 'Card now', 100000);
    await click(app, 'button', 'Done');
    await app.switchTo('index.html');
    await waitFor(async () => /[1-9] of \d+ done today/.test(await app.execute('return document.querySelector(".done-card [role=img]")?.getAttribute("aria-label") || ""')), {
      timeout: 15000,
      what: 'Today to count the card as done',
    });
  });
});
