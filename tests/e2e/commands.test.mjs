// The reminder, category, settings and view commands through the page's
// invoke, in the real webview: their answers, texts and key orders as the
// screens receive them.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startApp, stopApp } from './harness.mjs';

describe('data commands from the page', () => {
  let home;
  let app;
  before(async () => ({ home, app } = await startApp()));
  after(() => stopApp(app, home));

  it('saves a reminder and answers it with its keys in order', async () => {
    // Keys are read in the page: the driver's copy of an object does not
    // keep their order.
    const r = await app.evalPromise(`window.__IVLORA_SHELL__.invoke('save_reminder', {
        input: { title: '  Stretch  ', recurrenceType: 'daily', scheduledTimes: ['23:59'] } })
      .then((x) => ({ id: x.id, title: x.title, next: typeof x.nextFireAt, keys: Object.keys(x).slice(0, 5) }))`);
    assert.ok(r.ok, JSON.stringify(r));
    assert.equal(r.ok.title, 'Stretch');
    assert.equal(r.ok.next, 'number');
    assert.deepEqual(r.ok.keys, ['id', 'title', 'description', 'categoryId', 'recurrenceType']);
    const list = await app.invoke('list_reminders');
    assert.ok(list.ok.some((x) => x.id === r.ok.id));
  });

  it('refuses a one-time reminder in the past with the plain sentence', async () => {
    const r = await app.invoke('save_reminder', {
      input: { title: 'Late', recurrenceType: 'once', scheduledDate: '2001-01-01', scheduledTimes: ['09:00'] },
    });
    assert.deepEqual(r, {
      err: 'That time has already passed. Pick a time in the future.',
      type: 'string',
      isError: false,
    });
  });

  it('refuses a long category name and deleting a built-in category', async () => {
    const long = await app.invoke('save_category', {
      input: { name: 'x'.repeat(41), icon: 'leaf', gradientId: 'forest' },
    });
    assert.equal(long.err, 'Category names need 1 to 40 characters.');
    const cats = await app.invoke('list_categories');
    const builtin = cats.ok.find((c) => c.builtin);
    assert.ok(builtin, 'seeded categories');
    const del = await app.invoke('delete_category', { id: builtin.id });
    assert.equal(del.err, 'Built-in categories can be renamed but not deleted.');
  });

  it('normalises settings and answers dates zero-padded', async () => {
    const current = (await app.invoke('get_settings')).ok;
    const r = await app.invoke('update_settings', {
      settings: { ...current, theme: 'Dark', quietEnd: 'late', usageChoice: 'maybe' },
    });
    assert.equal(r.ok.theme, 'system');
    assert.equal(r.ok.quietEnd, '22:00');
    assert.equal(r.ok.usageChoice, 'off');
    const days = await app.invoke('agenda_range', { start: '2026-3-1', days: 2 });
    assert.deepEqual(days.ok.map((d) => d.date), ['2026-03-01', '2026-03-02']);
    const bad = await app.invoke('agenda_range', { start: '2026-02-30', days: 2 });
    assert.equal(bad.err, 'Date must look like 2026-11-20.');
  });

  it('keeps the main window\u2019s commands from the small windows', async () => {
    await app.switchTo('timer.html');
    const r = await app.invoke('list_reminders');
    assert.deepEqual(r, { err: 'Command list_reminders not found', type: 'string', isError: false });
    const focus = await app.invoke('focus_get');
    assert.equal(focus.ok.phase, 'idle');
    await app.switchTo('index.html');
  });
});
