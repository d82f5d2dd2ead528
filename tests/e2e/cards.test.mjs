// A reminder in the real program: a one-time reminder a few seconds ahead
// comes up in the notification window on time, and "Done" marks its history
// entry done and hides the window again. Logs how long after its due
// instant the card was drawn and the window came on screen.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, describe, it } from 'node:test';

import { localParts, sql, startApp, stopApp, waitFor } from './harness.mjs';

const TITLE = 'Drink some water';

describe('a reminder comes up on time', () => {
  let home;
  let app;
  before(async () => ({ home, app } = await startApp()));
  after(() => stopApp(app, home));

  let dueMs;
  let reminderId;

  it('shows the card in the notification window at its time', async (t) => {
    await waitFor(() => existsSync(home.file('ivlora.db')), { what: 'the database' });

    // Watch from inside the notification page: when the card is drawn and
    // when the window comes on screen (a page in an unmapped window is hidden).
    await app.switchTo('notify.html');
    await app.execute(`
      window.__seen = { card: null, visible: null };
      const title = arguments[0];
      const look = () => {
        if (!window.__seen.card && document.body.textContent.includes(title)) {
          window.__seen.card = Date.now();
        }
        if (!window.__seen.visible && document.visibilityState === 'visible') {
          window.__seen.visible = Date.now();
        }
      };
      new MutationObserver(look).observe(document.body, {
        subtree: true, childList: true, characterData: true,
      });
      document.addEventListener('visibilitychange', look);
      look();`, [TITLE]);
    assert.deepEqual(await app.execute('return window.__seen;'), { card: null, visible: null });

    // A one-time reminder six seconds ahead. Times of day have whole minutes,
    // so its planned instant is written directly; the scheduler keeps a
    // planned time it finds.
    dueMs = (Math.floor(Date.now() / 1000) + 6) * 1000;
    const { date, time } = localParts(dueMs);
    const due = dueMs / 1000;
    reminderId = Number(
      sql(
        home,
        `INSERT INTO reminders (title, description, recurrence_type, scheduled_date,
           scheduled_times, recurrence_days, enabled, next_fire_at, created_at, updated_at)
         VALUES ('${TITLE}', 'A full glass.', 'once', '${date}', '["${time}"]', '[]', 1,
           ${due}, ${due - 60}, ${due - 60});
         SELECT last_insert_rowid();`,
      ),
    );
    assert.ok(reminderId > 0);

    // A change made behind the program's back: wake its scheduler the way
    // every data change does.
    await app.switchTo('index.html');
    const woke = await app.invoke('pause', { length: 'resume' });
    assert.ok(woke.ok, JSON.stringify(woke));

    await app.switchTo('notify.html');
    const seen = await waitFor(
      async () => {
        const s = await app.execute('return window.__seen;');
        return s.card && s.visible && s;
      },
      { timeout: 15000, interval: 100, what: 'the card on screen' },
    );
    const drawnAfter = seen.card - dueMs;
    const onScreenAfter = seen.visible - dueMs;
    t.diagnostic(`card drawn ${drawnAfter} ms and window on screen ${onScreenAfter} ms after due`);
    console.log(`[cards e2e] due -> drawn ${drawnAfter} ms, due -> on screen ${onScreenAfter} ms`);
    assert.ok(drawnAfter >= 0, `drawn ${drawnAfter} ms before it was due`);
    // The aim is well under 300 ms; a loaded test machine gets some slack.
    assert.ok(onScreenAfter < 2000, `on screen ${onScreenAfter} ms after due`);

    // Top right of the 1920-pixel test screen, 356 wide, margins of 20 less
    // the page's own 18.
    const rect = await app.cmd('GET', '/window/rect');
    assert.equal(rect.width, 356);
    assert.equal(rect.x, 1920 - 356 - 2);
    assert.equal(rect.y, 2);

    const [status] = sql(home, `SELECT status FROM reminder_history WHERE reminder_id = ${reminderId}`).split('\n');
    assert.equal(status, 'shown');
  });

  it('marks the occurrence done and hides the window on "Done"', async () => {
    await app.switchTo('notify.html');
    await app.execute(`
      const card = [...document.querySelectorAll('.card-title')].find((e) => e.textContent === arguments[0]);
      card.parentElement.querySelector('.card-primary').click();`, [TITLE]);
    await waitFor(async () => (await app.execute('return document.visibilityState;')) === 'hidden', {
      what: 'the notification window to hide',
    });
    const row = sql(
      home,
      `SELECT status, acted_at IS NOT NULL FROM reminder_history WHERE reminder_id = ${reminderId}`,
    );
    assert.equal(row, 'done|1');
    const current = await app.invoke('notify_current');
    assert.deepEqual(current.ok.items, []);
    assert.equal(current.ok.waiting, 0);
  });
});

// Closing the main window leaves the program in the tray and says so once,
// in the notification window; the hint goes away by itself.
describe('the hint after closing the main window', () => {
  let home;
  let app;
  before(async () => ({ home, app } = await startApp()));
  after(() => stopApp(app, home));

  it('comes up on screen and goes after about six seconds', async () => {
    await app.switchTo('notify.html');
    await waitFor(async () => (await app.invoke('notify_current')).ok, { what: 'the notification page' });
    assert.equal(await app.execute('return document.visibilityState;'), 'hidden');

    await app.switchTo('index.html');
    await app.invoke('hide_main');
    await app.switchTo('notify.html');
    const shownAt = await waitFor(
      async () => {
        const ready = await app.execute(
          `return document.visibilityState === 'visible' &&
             [...document.querySelectorAll('.card-title')].some((e) => e.textContent === arguments[0]);`,
          ['Ivlora is still running'],
        );
        return ready && Date.now();
      },
      { what: 'the hint card on screen' },
    );
    const buttons = await app.execute(
      `return [...document.querySelectorAll('.card-actions button')].map((b) => b.textContent.trim());`,
    );
    assert.deepEqual(buttons, ['Got it']);
    const current = await app.invoke('notify_current');
    assert.deepEqual(
      current.ok.items.map((c) => [c.key, c.kind, c.categoryName, c.canSnooze, c.canDismiss]),
      [['close-hint', 'info', 'Ivlora', false, false]],
    );

    await waitFor(async () => (await app.execute('return document.visibilityState;')) === 'hidden', {
      timeout: 15000,
      what: 'the hint to go by itself',
    });
    const goneAfter = Date.now() - shownAt;
    assert.ok(goneAfter > 4000, `gone ${goneAfter} ms after it came`);
    assert.deepEqual((await app.invoke('notify_current')).ok.items, []);
  });
});
