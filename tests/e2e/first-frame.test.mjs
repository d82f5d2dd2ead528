// What a window shows from the moment it comes on screen, frame by frame as
// the X server holds it: a card and the timer widget come up already drawn
// (never black, grey or an empty box), with or without a compositing
// manager; a card window that grows, from hidden or with cards on screen,
// shows the old stack whole until it shows the new one whole; and the main
// window reopened from the tray shows its page's canvas until the page has
// painted, never black.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, before, describe, it } from 'node:test';

import { ITEM, busctl, localParts, seedSettings, showsPage, sleep, sql, waitFor } from './harness.mjs';
import { PROBE, askLessMotion, findWindow, missingDesktop, probe, startOnDesktop, windowInfo, xdotool } from './x11/desktop.mjs';

const missing = missingDesktop();

// Runs the window probe with `args`; answers a promise of the frames it
// printed, one JSON line each.
function probeFrames(home, args, what) {
  const child = spawn(PROBE, args, { env: home.env(), stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  return new Promise((res, rej) => {
    child.on('exit', (code) => {
      if (code !== 0) return rej(new Error(`the ${what} ended with ${code}`));
      res(out.split('\n').filter(Boolean).map((l) => JSON.parse(l)));
    });
  });
}

// Starts watching for the window `title` of the program to come on screen;
// answers a promise of its frames over the first `span` ms.
function watchFrames(home, pid, title, span) {
  return probeFrames(home, ['frames', String(pid), title, String(span)], 'frame watcher');
}

// What the screen shows in the box where the card window stands (the right
// edge of the test's 1600 x 1000 screen), as the user sees it: the window
// manager's and compositing manager's work included. Starts at once;
// answers a promise of the frames over the next `span` ms.
function watchScreen(home, span) {
  return probeFrames(home, ['screen', '1200', '0', '400', '1000', String(span)], 'screen watcher');
}

// The frames as runs of the same picture (by its main colour and share).
function runs(frames) {
  const out = [];
  for (const f of frames) {
    const last = out.at(-1);
    if (last && last.colour === f.colour && Math.abs(last.share - f.share) < 0.01 && last.width === f.width && last.height === f.height) {
      last.until = f.t;
      last.n++;
    } else {
      out.push({ ...f, until: f.t, n: 1 });
    }
  }
  return out.map((r) => `${r.t.toFixed(0)}-${r.until.toFixed(0)}ms ${r.width}x${r.height} ${r.colour} ${(r.share * 100).toFixed(0)}% (${r.n})`);
}

// How far apart two frames' pictures are: the largest difference of one
// cell's brightness (0-255), or Infinity when their sizes differ.
function distance(a, b) {
  if (a.width !== b.width || a.height !== b.height || a.cells.length !== b.cells.length) return Infinity;
  let most = 0;
  for (let i = 0; i < a.cells.length; i += 2) {
    const d = Math.abs(parseInt(a.cells.slice(i, i + 2), 16) - parseInt(b.cells.slice(i, i + 2), 16));
    if (d > most) most = d;
  }
  return most;
}

// Two renderings of the same stack differ by a few levels at most; a card
// more or less, or another count in the header, by far more.
const SAME = 12;

// The frames that show neither of the given pictures whole, as runs.
function neither(frames, pictures) {
  return runs(frames.filter((f) => pictures.every((p) => distance(f, p) > SAME)));
}

// Plans `n` one-time reminders all due this second, and wakes the scheduler,
// which then takes them in one pass: they come into view together.
async function dueNow(app, home, n, tag) {
  const dueMs = Math.floor(Date.now() / 1000) * 1000;
  const { date, time } = localParts(dueMs);
  const due = dueMs / 1000;
  const rows = Array.from(
    { length: n },
    (_, i) => `('${tag} ${i + 1}', 'A moment for yourself.', 'once', '${date}', '["${time}"]', '[]', 1, ${due}, ${due - 60}, ${due - 60})`,
  );
  sql(
    home,
    `INSERT INTO reminders (title, description, recurrence_type, scheduled_date, scheduled_times,
       recurrence_days, enabled, next_fire_at, created_at, updated_at) VALUES ${rows.join(',')};`,
  );
  await app.invoke('pause', { length: 'resume' });
}

// From the first frame (before the change) to the last (after it), every
// frame shows one of the two whole, and once the new one is there the old
// one never comes back.
function checkChange(t, frames) {
  const [first, last] = [frames[0], frames.at(-1)];
  t.diagnostic(runs(frames).join(', '));
  assert.ok(distance(first, last) > SAME, 'the screen changed');
  assert.deepEqual(neither(frames, [first, last]), [], 'frames that show neither the old nor the new stack whole');
  const arrived = frames.findIndex((f) => distance(f, last) <= SAME);
  assert.deepEqual(runs(frames.slice(arrived).filter((f) => distance(f, last) > SAME)), [], 'the old stack after the new one');
}

// The main window to the left edge, away from the box watched, where its
// page would change with the new reminders.
async function mainAside(app, home) {
  xdotool(home, 'windowmove', String(Number(await findWindow(home, app.pid(), 'Ivlora'))), '0', '0');
  await sleep(300);
}

async function shownCards(app) {
  return (await app.invoke('notify_current')).ok.items.length;
}

async function clearCards(app, home) {
  await app.invoke('notify_all', { action: 'dismiss' });
  await waitFor(async () => (await shownCards(app)) === 0, { what: 'the cards to go' });
  await waitFor(() => probe(home, 'find', String(app.pid()), 'Ivlora reminder').split('\n').filter(Boolean).every(
    (id) => !windowInfo(home, id).mapped,
  ), { what: 'the card window to hide' });
}

describe('a card comes up drawn', { skip: missing }, () => {
  for (const compositor of [false, true]) {
    describe(compositor ? 'under a compositing manager' : 'without a compositing manager', () => {
      let run;
      before(async () => (run = await startOnDesktop({ compositor, prepare: askLessMotion })));
      after(() => run?.stop());

      it('shows the card in every frame from the first', async (t) => {
        const { app, home } = run;
        await app.switchTo('notify.html');
        await waitFor(() => app.execute('return document.readyState === "complete";'), { what: 'the page' });
        assert.equal(await app.execute('return matchMedia("(prefers-reduced-motion: reduce)").matches;'), true);
        await app.switchTo('index.html');
        for (const [i, gradientId] of ['cloud', 'mint'].entries()) {
          const watching = watchFrames(home, app.pid(), 'Ivlora reminder', 1300);
          await sleep(100);
          const asked = Date.now();
          const r = await app.invoke('preview_notification', {
            title: `Drink some water ${i}`,
            body: 'A moment for yourself.',
            gradientId,
          });
          assert.ok('ok' in r, JSON.stringify(r));
          const frames = await watching;
          const onScreen = frames.length ? frames[0].at - asked : NaN;
          t.diagnostic(`on screen ${onScreen} ms after the card was asked for: ${runs(frames).join(', ')}`);
          assert.ok(frames.length > 0, 'frames were read');
          // A frame of one colour, or nearly, is the window's background
          // without its card.
          const empty = frames.filter((f) => f.share > 0.9);
          assert.deepEqual(runs(empty), [], 'frames without the card');
          await app.switchTo('notify.html');
          await app.execute(`document.querySelector('.card-primary').click();`);
          await app.switchTo('index.html');
          await waitFor(async () => (await app.invoke('notify_current')).ok.items.length === 0, {
            what: 'the card to go',
          });
          await sleep(800);
        }
      });

      it('grows a hidden window only together with its whole new stack', async (t) => {
        const { app, home } = run;
        await mainAside(app, home);
        await app.switchTo('index.html');
        // The window's last showing is one card: four then grow it.
        const r = await app.invoke('preview_notification', { title: 'A single card', body: 'Alone.', gradientId: 'mint' });
        assert.ok('ok' in r, JSON.stringify(r));
        await waitFor(async () => (await shownCards(app)) === 1, { what: 'the single card' });
        await sleep(800);
        await clearCards(app, home);
        await sleep(500);

        t.after(() => clearCards(app, home));
        const watching = watchScreen(home, 4000);
        await sleep(300);
        await dueNow(app, home, 4, 'Stretch');
        const frames = await watching;
        await waitFor(async () => (await shownCards(app)) === 4, { what: 'the four cards' });
        const win = windowInfo(home, await findWindow(home, app.pid(), 'Ivlora reminder'));
        assert.ok(win.mapped && win.height > 4 * 100, `the window holds four cards: ${JSON.stringify(win)}`);
        checkChange(t, frames);
      });

      it('keeps the cards on screen whole while more join them', async (t) => {
        const { app, home } = run;
        t.after(() => clearCards(app, home));
        await mainAside(app, home);
        await app.switchTo('index.html');
        await dueNow(app, home, 4, 'Breathe');
        await waitFor(async () => (await shownCards(app)) === 4, { what: 'the first four cards' });
        await sleep(1500);

        const before = windowInfo(home, await findWindow(home, app.pid(), 'Ivlora reminder'));
        const watching = watchScreen(home, 5000);
        await sleep(300);
        await dueNow(app, home, 4, 'Walk');
        const frames = await watching;
        await waitFor(async () => (await shownCards(app)) === 8, { what: 'all eight cards' });
        const now = windowInfo(home, await findWindow(home, app.pid(), 'Ivlora reminder'));
        assert.ok(now.height > before.height, `the window grew: ${before.height} -> ${now.height}`);
        checkChange(t, frames);
      });

      it('shows the timer widget with its pill in every frame from the first', async (t) => {
        const { app, home } = run;
        await app.switchTo('index.html');
        for (let i = 0; i < 2; i++) {
          const watching = watchFrames(home, app.pid(), 'Ivlora focus timer', 600);
          await sleep(100);
          const r = await app.invoke('focus_start', { phase: 'focus' });
          assert.ok('ok' in r, JSON.stringify(r));
          const frames = await watching;
          t.diagnostic(runs(frames).join(', '));
          assert.ok(frames.length > 0, 'frames were read');
          assert.deepEqual(runs(frames.filter((f) => f.share > 0.9)), [], 'frames without the pill');
          await app.invoke('focus_reset');
          await sleep(800);
        }
      });
    });
  }
});

// The main page's canvas in each theme (its colour token "--canvas").
const CANVAS = { light: '#fff1efea', dark: '#ff0b0b0d' };

describe('the main window reopened from the tray', { skip: missing }, () => {
  for (const theme of ['light', 'dark']) {
    describe(`in the ${theme} theme`, () => {
      let run;
      before(
        async () =>
          (run = await startOnDesktop({
            compositor: false,
            prepare: (home) => seedSettings(home, { theme }),
            tray: true,
          })),
      );
      after(() => run?.stop());

      it('shows the canvas until its page has painted', async (t) => {
        const { app, home, watcher } = run;
        await waitFor(async () => (await app.execute('return document.visibilityState')) === 'visible', {
          what: 'the main window',
        });
        const item = await waitFor(() => watcher.registrations[0], { what: 'the tray icon' });
        await app.invoke('hide_main');
        await app.switchTo('notify.html');
        await waitFor(async () => !(await app.windows()).some((w) => showsPage(w.url, 'index.html')), {
          what: 'the main window to go',
        });
        await sleep(300);

        const watching = watchFrames(home, app.pid(), 'Ivlora', 1500);
        await sleep(100);
        busctl(home, ['call', item.name, item.path, ITEM, 'Activate', 'ii', '0', '0']);
        const frames = await watching;
        t.diagnostic(runs(frames).join(', '));
        assert.ok(frames.length > 0, 'frames were read');
        // Before its page paints, the window is one colour: it must be the
        // canvas the page then paints over.
        const wrong = frames.filter((f) => f.share > 0.9 && f.colour !== CANVAS[theme]);
        assert.deepEqual(runs(wrong), [], `frames of one colour other than the canvas ${CANVAS[theme]}`);
      });
    });
  }
});
