// Journeys through the reminder screens in the real webview: make a
// reminder in the editor, find it on Today and Reminders, have the back end
// refuse a time, switch it off and on, delete and undo, search and filter.
// A real card that Done marks on Today has a file of its own
// (reminder-card.test.mjs): it waits for the clock.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startApp, stopApp, waitFor } from './harness.mjs';
import { click, fill, find, passFirstLaunch, text, waitText } from './page-steps.mjs';

const NEEDED = ['save_reminder', 'delete_reminder', 'set_reminder_enabled', 'agenda_range', 'list_categories'];

describe('reminder journeys', () => {
  let home;
  let app;
  let missing = [];
  before(async () => {
    ({ home, app } = await startApp());
    await waitFor(() => app.execute('return !!document.querySelector(".topbar")'), { what: 'the main window' });
    await passFirstLaunch(app);
    for (const command of NEEDED) {
      const r = await app.invoke(command, {});
      if (typeof r.err === 'string' && /not found|not allowed/.test(r.err)) missing.push(command);
    }
  });
  after(() => stopApp(app, home));
  const ready = () => {
    assert.deepEqual(missing, [], `the back end lacks ${missing.join(', ')}`);
  };

  it('makes a daily reminder in the editor and finds it on Today and Reminders', async () => {
    ready();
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

  it('shows the back end’s text in the editor footer for a time it cannot read', async () => {
    ready();
    await click(app, 'button', 'New reminder', '.topbar');
    await fill(app, 'input.input[maxlength="120"]', 'Broken time', '[role="dialog"]');
    await fill(app, 'input[aria-label="Time 1"]', '', '[role="dialog"]');
    await click(app, 'button', '~Add Reminder', '.modal-foot');
    await waitText(app, '.editor-error', 'is not a valid time.');
    await click(app, 'button', 'Cancel', '.modal-foot');
  });

  it('keeps an own window whole when its From time is cleared', async () => {
    ready();
    const { ok: settings } = await app.invoke('get_settings');
    await click(app, 'button', 'New reminder', '.topbar');
    await fill(app, 'input.input[maxlength="120"]', 'Window kept', '[role="dialog"]');
    await click(app, 'button', 'Every few minutes', '[role="dialog"]');
    await click(app, 'button', 'Only during working hours', '[role="dialog"]');
    await fill(app, '.window-row input[type="time"]', '', '[role="dialog"]');
    const state = await app.execute(
      `const d = document.querySelector('[role="dialog"]');
       return [d.querySelector('[role="switch"][aria-label="Only during working hours"]')?.getAttribute('aria-checked'),
               d.querySelector('.window-row input[type="time"]')?.value];`,
    );
    if (state[0] !== 'false') await click(app, 'button', 'Cancel', '.modal-foot'); // leave no dialog for the next journey
    assert.deepEqual(state, ['false', settings.workingStart]);
    await click(app, 'button', '~Add Reminder', '.modal-foot');
    const saved = await waitFor(async () => (await app.invoke('list_reminders')).ok.find((r) => r.title === 'Window kept'), {
      what: 'the reminder to be saved',
    });
    assert.equal(saved.windowStart, settings.workingStart);
    assert.equal(saved.windowEnd, settings.workingEnd);
    await app.invoke('delete_reminder', { id: saved.id });
  });

  it('switches a reminder off and on again', async () => {
    ready();
    await click(app, 'button', 'Turn off Water the plants', 'main');
    await waitText(app, 'main', 'Resting');
    await click(app, 'button', 'Turn on Water the plants', 'main');
    await find(app, 'button', 'Turn off Water the plants', 'main');
    const list = await app.invoke('list_reminders');
    assert.equal(list.ok.find((r) => r.title === 'Water the plants').enabled, true);
  });

  it('deletes a reminder from the editor and Undo brings it back as a new one', async () => {
    ready();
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

  it('searches and filters by type', async () => {
    ready();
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

});
