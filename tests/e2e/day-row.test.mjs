// Today's day row with far more reminders than it draws at once, in the real
// webview: real Tab and Shift+Tab presses (WebDriver actions) walk through
// every item in the order of the day, each focused column is scrolled into
// view, the row keeps drawing only the columns near its view, Shift+Tab
// from Add reminder enters it at its last item, and a reload keeps the
// focused item focused.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { pressKey, sleep, startApp, stopApp, waitFor } from './harness.mjs';
import { returningUser } from './screens-two.mjs';

const COUNT = 80;

// A zone where it is now a little past 01:00, so that every reminder of the
// test (03:00 onwards, ten minutes apart, and three more from 02:10) is
// still to come today, whenever the test runs. Named, so that the program
// and its web process read it alike ("Etc/GMT-3" is three hours east of UTC).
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
      title: item?.querySelector('.strip-title')?.textContent ?? null,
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
      const minutes = 180 + i * 10;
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

  // The row glides to a focused column (it scrolls smoothly): the focus is
  // read once it is in view, or after a second, when it never came.
  const settled = async () => {
    const until = Date.now() + 1000;
    let f = await focused(app);
    while (!f.inView && Date.now() < until) {
      await sleep(30);
      f = await focused(app);
    }
    return f;
  };

  const rowOf = (count) =>
    waitFor(() => app.execute(`return document.querySelector('.strip [role=listitem]')?.getAttribute('aria-setsize') === '${count}'`), {
      what: `the day row of ${count} reminders`,
    });

  it('walks every item with Tab and Shift+Tab while drawing only a few', async () => {
    assert.ok(ready, 'the reminders could not be stored');
    await rowOf(COUNT);
    await app.execute(`document.documentElement.dataset.nav = 'key';
      [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'All Reminders').focus();`);

    const press = async (shift) => {
      await pressKey(app, 'Tab', { shift });
      return settled();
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

  it('is entered backwards from Add reminder at its last item, wherever the row was scrolled', async () => {
    assert.ok(ready, 'the reminders could not be stored');
    await rowOf(COUNT);
    // Add reminder keeps the focus while the row is scrolled back to its
    // start (with the arrows, or dragged with the mouse).
    await app.execute(`document.querySelector('[aria-label="Add reminder"]').focus();`);
    await sleep(100);
    await app.execute(`const s = document.querySelector('.strip'); s.style.scrollBehavior = 'auto'; s.scrollLeft = 0;`);
    await waitFor(() => app.execute(`return !document.querySelector('.strip [aria-posinset="40"]')`), { what: 'the row drawn at its start' });
    const seen = [];
    for (let i = 0; i < 3; i++) {
      await pressKey(app, 'Tab', { shift: true });
      seen.push(await settled());
    }
    assert.deepEqual(seen.map((f) => f.at), [COUNT, COUNT - 1, COUNT - 2]);
    assert.deepEqual(seen.filter((f) => !f.inView), [], 'the row follows the focus');
    assert.ok(Math.max(...seen.map((f) => f.drawn)) <= 40);
  });

  it('keeps the focus on its item when a reload brings three items before it', async () => {
    assert.ok(ready, 'the reminders could not be stored');
    await rowOf(COUNT);
    await app.execute(`const s = document.querySelector('.strip'); s.style.scrollBehavior = 'auto'; s.scrollLeft = 0;
      [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'All Reminders').focus();`);
    await sleep(100);
    for (let i = 0; i < 37; i++) await pressKey(app, 'Tab');
    const before = await settled();
    assert.equal(before.title, 'Row item 37');
    // Three reminders made meanwhile, due before all the others.
    for (const time of ['02:10', '02:20', '02:30']) {
      const r = await app.invoke('save_reminder', {
        input: {
          title: `Night ${time}`, description: '', categoryId: null, recurrenceType: 'daily', scheduledDate: null,
          scheduledTimes: [time], recurrenceDays: [], intervalMinutes: null,
          windowStart: null, windowEnd: null, gradientId: null, snoozeDuration: null, icon: null, ringInQuiet: false,
        },
      });
      assert.equal(r.err, undefined, r.err);
    }
    await rowOf(COUNT + 3);
    await sleep(200);
    const after = await focused(app);
    assert.equal(after.title, 'Row item 37', `the focus is on ${after.at}`);
    assert.equal(after.at, 40);
    assert.ok(after.inView, 'the focused item stays in view');
    await pressKey(app, 'Tab', { shift: true });
    assert.equal((await settled()).title, 'Row item 36');
  });
});
