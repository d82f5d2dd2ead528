// Today's day row with far more reminders than it draws at once, in the real
// webview: real Tab and Shift+Tab presses (WebDriver actions) walk through
// every item in the order of the day, each focused column is scrolled into
// view, and the row keeps drawing only the columns near its view.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { pressKey, sleep, startApp, stopApp, waitFor } from './harness.mjs';
import { returningUser } from './screens-two.mjs';

const COUNT = 80;

// A zone where it is now a little past 01:00, so that every reminder of the
// test (02:00 onwards, ten minutes apart) is still to come today, whenever
// the test runs. Named, so that the program and its web process read it alike
// ("Etc/GMT-3" is three hours east of UTC).
const east = ((1 - new Date().getUTCHours() + 36) % 24) - 12;
const TZ = `Etc/GMT${east > 0 ? '-' : '+'}${Math.abs(east)}`;

/** The focused element: its place in the row (or its label), and whether it lies inside the row's view. */
const focused = (app) =>
  app.execute(`const a = document.activeElement;
    const item = a.closest('[role=listitem]');
    const strip = document.querySelector('.strip').getBoundingClientRect();
    const r = a.getBoundingClientRect();
    return {
      at: item ? Number(item.getAttribute('aria-posinset')) : (a.getAttribute('aria-label') || a.textContent.trim()),
      inView: r.left >= strip.left - 1 && r.right <= strip.right + 1,
      drawn: document.querySelectorAll('.strip [role=listitem]').length,
    };`);

describe('the day row', () => {
  let home;
  let app;
  let ready = false;
  before(async () => {
    ({ home, app } = await startApp({ env: { TZ } }));
    await app.switchTo('index.html');
    ready = await returningUser(app);
    const pad = (n) => String(n).padStart(2, '0');
    for (let i = 0; i < COUNT && ready; i++) {
      const minutes = 120 + i * 10;
      const r = await app.invoke('save_reminder', {
        input: {
          title: `Row item ${i + 1}`, description: '', categoryId: null, recurrenceType: 'daily', scheduledDate: null,
          scheduledTimes: [`${pad(Math.floor(minutes / 60))}:${pad(minutes % 60)}`], recurrenceDays: [], intervalMinutes: null,
          windowStart: null, windowEnd: null, gradientId: null, snoozeDuration: null, icon: null, ringInQuiet: false,
        },
      });
      ready = r.ok !== undefined;
    }
  });
  after(() => stopApp(app, home));

  it('walks every item with Tab and Shift+Tab while drawing only a few', async () => {
    assert.ok(ready, 'the reminders could not be stored');
    await waitFor(
      () => app.execute(`return document.querySelector('.strip [role=listitem]')?.getAttribute('aria-setsize') === '${COUNT}'`),
      { what: 'the day row of every reminder' },
    );
    await app.execute(`document.documentElement.dataset.nav = 'key';
      [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'All Reminders').focus();`);

    // The row glides to a focused column (it scrolls smoothly): the focus is
    // read once it is in view, or after a second, when it never came.
    const press = async (shift) => {
      await pressKey(app, 'Tab', { shift });
      const until = Date.now() + 1000;
      let f = await focused(app);
      while (!f.inView && Date.now() < until) {
        await sleep(30);
        f = await focused(app);
      }
      return f;
    };
    const forth = [];
    for (let i = 0; i <= COUNT; i++) forth.push(await press(false));
    const back = [];
    for (let i = 0; i < COUNT; i++) back.push(await press(true));

    assert.deepEqual(
      forth.map((f) => f.at),
      [...Array.from({ length: COUNT }, (_, i) => i + 1), 'Add reminder'],
    );
    assert.deepEqual(
      back.map((f) => f.at),
      Array.from({ length: COUNT }, (_, i) => COUNT - i),
    );
    const all = [...forth, ...back];
    assert.deepEqual(all.filter((f) => !f.inView), [], 'every focused column is scrolled into view');
    assert.ok(Math.max(...all.map((f) => f.drawn)) <= 40, `at most 40 columns drawn, saw ${Math.max(...all.map((f) => f.drawn))}`);
  });
});
