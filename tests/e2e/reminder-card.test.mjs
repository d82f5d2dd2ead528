// A reminder due in a moment comes up as a real card in the notification
// window, and its Done counts on the Today screen. A file of its own: it
// waits for the clock, up to about 40 seconds.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startApp, stopApp, waitFor } from './harness.mjs';
import { click, passFirstLaunch, waitText } from './page-steps.mjs';

describe('a reminder card', () => {
  let home;
  let app;
  let missing = false;
  before(async () => {
    ({ home, app } = await startApp());
    await waitFor(() => app.execute('return !!document.querySelector(".topbar")'), { what: 'the main window' });
    await passFirstLaunch(app);
    const r = await app.invoke('save_reminder', {});
    missing = typeof r.err === 'string' && /not found|not allowed/.test(r.err);
  });
  after(() => stopApp(app, home));

  it('comes up on time, and Done counts on Today', async () => {
    assert.equal(missing, false, 'the back end lacks save_reminder');
    // In the program's own time zone: this minute when it began at most 20 s
    // ago (the back end takes a time up to 30 s past), else the next one.
    const [day, time] = await app.execute(`
      const pad = (n) => String(n).padStart(2, '0');
      const due = new Date();
      if (due.getSeconds() > 20) due.setMinutes(due.getMinutes() + 1);
      due.setSeconds(0, 0);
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
    await waitText(app, 'body', 'Card now', 50000);
    // The page holds the card while its window is still hidden, drawing it
    // for its first picture; only once the window is on screen can the card
    // be clicked (a click on the hidden window goes nowhere).
    await waitFor(async () => (await app.execute('return document.visibilityState')) === 'visible', {
      what: 'the card window on screen',
    });
    await click(app, 'button', 'Done');
    await app.switchTo('index.html');
    await waitFor(async () => /[1-9] of \d+ done today/.test(await app.execute('return document.querySelector(".done-card [role=img]")?.getAttribute("aria-label") || ""')), {
      timeout: 15000,
      what: 'Today to count the card as done',
    });
  });
});
