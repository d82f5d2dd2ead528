// What the windows put on screen, read from the X server: the notification
// window shows exactly its page after cards come and go (no pixels of
// earlier frames), and takes the height the page reports; the main window
// shows what its page holds after typing and after motion, not older paint.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { after, before, describe, it } from 'node:test';

import { seedSettings, sleep, waitFor } from './harness.mjs';
import {
  PROBE,
  findWindow,
  grab,
  missingDesktop,
  probe,
  startOnDesktop,
  windowInfo,
  xdotool,
} from './x11/desktop.mjs';
import { writePng } from './x11/pixels.mjs';

const missing = missingDesktop();

const CARDS = [
  { title: 'Drink some water', gradientId: 'cloud' },
  { title: 'Stretch your back', gradientId: 'lilac' },
  { title: 'Rest your eyes', gradientId: 'mint' },
  { title: 'Take a short walk', gradientId: 'peach' },
];

async function showCards(app, cards) {
  await app.switchTo('index.html');
  for (const c of cards) {
    const r = await app.invoke('preview_notification', { ...c, body: 'A moment for yourself.' });
    assert.ok('ok' in r, JSON.stringify(r));
    // Keys are made from the clock's milliseconds.
    await sleep(20);
  }
  await app.switchTo('notify.html');
  await waitFor(async () => (await cardTitles(app)).length === cards.length, {
    what: `${cards.length} cards`,
  });
}

const cardTitles = (app) =>
  app.execute(`return [...document.querySelectorAll('.notify-stack .card')]
    .filter((c) => !c.classList.contains('is-out'))
    .map((c) => c.querySelector('.card-title').textContent);`);

// Clicks a button of the card titled `title`, as the page's own handlers see it.
const press = (app, title, selector) =>
  app.execute(
    `const card = [...document.querySelectorAll('.notify-stack .card')]
       .find((c) => c.querySelector('.card-title').textContent === arguments[0]);
     card.querySelector(arguments[1]).click();`,
    [title, selector],
  );

// Boxes (window pixels) of what the page draws: the cards and the bar.
const drawnBoxes = (app) =>
  app.execute(`return [...document.querySelectorAll('.notify-stack .card, .notify-bar')].map((e) => {
    const r = e.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  });`);

// The page's own drawing has settled: no entry or exit animation is left.
async function settled(app) {
  await waitFor(
    async () => (await app.execute(`return document.getAnimations().length === 0;`)) === true,
    { what: 'the animations to end' },
  );
  await sleep(300);
}

// A focus phase started: the timer widget's window, on screen with its page
// settled.
async function showTimer(app, home) {
  await app.switchTo('index.html');
  await app.invoke('focus_start', { phase: 'focus' });
  const win = await findWindow(home, app.pid(), 'Ivlora focus timer');
  await waitFor(() => windowInfo(home, win).mapped, { what: 'the timer widget' });
  await app.switchTo('timer.html');
  await settled(app);
  return win;
}

function saveOnFailure(t, name, img) {
  const file = `/tmp/ivlora-e2e-${name}.png`;
  writePng(img, file);
  t.diagnostic(`picture: ${file}`);
}

describe('notification window pixels', { skip: missing }, () => {
  let acted;
  let fresh;
  before(async () => {
    [acted, fresh] = await Promise.all([
      startOnDesktop({ compositor: true }),
      startOnDesktop({ compositor: true }),
    ]);
  });
  after(async () => {
    await acted?.stop();
    await fresh?.stop();
  });

  it('shows only the cards left after acting on a stack of four', async (t) => {
    const { app, home } = acted;
    // A card that came and went first: the window has been shown and hidden.
    await showCards(app, [CARDS[0]]);
    await settled(app);
    await press(app, CARDS[0].title, '.card-primary');
    await waitFor(async () => (await cardTitles(app)).length === 0, { what: 'the first card to go' });
    await sleep(500);

    await showCards(app, CARDS);
    await settled(app);
    // The snooze menu opened and closed on one card, then three cards go:
    // done, skipped, snoozed.
    await press(app, 'Rest your eyes', '.card-more');
    await waitFor(() => app.execute(`return !!document.querySelector('.card-menu');`), { what: 'the menu' });
    await settled(app);
    await press(app, 'Rest your eyes', '.card-back');
    await settled(app);
    await press(app, 'Take a short walk', '.card-primary');
    await waitFor(async () => (await cardTitles(app)).length === 3, { what: 'three cards' });
    await settled(app);
    await press(app, 'Stretch your back', '.card-close');
    await waitFor(async () => (await cardTitles(app)).length === 2, { what: 'two cards' });
    await settled(app);

    const left = await cardTitles(app);
    assert.deepEqual(left, ['Rest your eyes', 'Drink some water']);
    const pid = app.pid();
    const win = await findWindow(home, pid, 'Ivlora reminder');
    const boxes = await drawnBoxes(app);
    const stackHeight = await app.execute(
      `return Math.ceil(document.querySelector('.notify-stack').getBoundingClientRect().height);`,
    );
    const info = windowInfo(home, win);
    assert.equal(info.depth, 32, 'a window with an alpha channel');
    assert.equal(info.height, stackHeight, 'the window is as tall as the page reported');
    const img = grab(home, win);

    // Nothing but transparency outside the cards, the bar and their shadows
    // (which reach 18 px to the sides and 40 px down, less above).
    const stray = [];
    for (let y = 0; y < img.height; y++) {
      for (let x = 0; x < img.width; x++) {
        const near = boxes.some(
          (b) => x >= b.left - 18 && x < b.right + 18 && y >= b.top - 18 && y < b.bottom + 40,
        );
        if (!near && img.data[(y * img.width + x) * 4 + 3] !== 0) stray.push([x, y]);
      }
    }
    if (stray.length) saveOnFailure(t, 'acted', img);
    assert.deepEqual(stray.slice(0, 5), [], `${stray.length} drawn pixels outside the cards`);

    // The same two cards in a fresh program draw the same picture.
    await showCards(fresh.app, [CARDS[0], CARDS[2]]);
    await settled(fresh.app);
    const other = grab(fresh.home, await findWindow(fresh.home, fresh.app.pid(), 'Ivlora reminder'));
    assert.deepEqual([other.width, other.height], [img.width, img.height]);
    let differ = 0;
    for (let i = 0; i < img.data.length; i++) if (Math.abs(img.data[i] - other.data[i]) > 2) differ++;
    if (differ) {
      saveOnFailure(t, 'acted', img);
      saveOnFailure(t, 'fresh', other);
    }
    assert.equal(differ, 0, 'bytes that differ from a fresh window');
  });
});

describe('timer widget pixels', { skip: missing }, () => {
  let run;
  before(async () => (run = await startOnDesktop({ compositor: true })));
  after(() => run?.stop());

  // The countdown's second changes on screen, not only in the page, while
  // nothing around the countdown and the ring moves: the window shows its
  // page's own picture where a change lies inside the pill, and whole frames
  // elsewhere.
  it('shows each new second and leaves the rest of the pill as it was', async (t) => {
    const { app, home } = run;
    const win = await showTimer(app, home);
    const boxes = await app.execute(`return ['.timer-time', '.timer-ring'].map((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    });`);
    const [time] = boxes;
    const inside = (b, x, y) => x >= b.left && x < b.right && y >= b.top && y < b.bottom;
    const changed = (a, b, keep) => {
      let n = 0;
      for (let y = 0; y < a.height; y++) {
        for (let x = 0; x < a.width; x++) {
          if (!keep(x, y)) continue;
          const i = (y * a.width + x) * 4;
          for (let c = 0; c < 4; c++) if (a.data[i + c] !== b.data[i + c]) n++;
        }
      }
      return n;
    };
    const before = grab(home, win);
    const after = await waitFor(
      () => {
        const img = grab(home, win);
        return changed(before, img, (x, y) => inside(time, x, y)) > 0 && img;
      },
      { what: 'the next second on screen', timeout: 3000 },
    );
    const elsewhere = changed(before, after, (x, y) => !boxes.some((b) => inside(b, x, y)));
    if (elsewhere) {
      saveOnFailure(t, 'timer-before', before);
      saveOnFailure(t, 'timer-after', after);
    }
    assert.equal(elsewhere, 0, 'bytes that changed outside the countdown and the ring');
  });
});

describe('notification window size', { skip: missing }, () => {
  let run;
  before(async () => (run = await startOnDesktop({ compositor: false })));
  after(() => run?.stop());

  it('takes every reported height, smaller as well as larger', async () => {
    const { app, home } = run;
    await showCards(app, [CARDS[0]]);
    const win = await findWindow(home, app.pid(), 'Ivlora reminder');
    // The page has reported its own height by then, which would otherwise
    // come after the first height asked for here and undo it.
    await waitFor(() => windowInfo(home, win).mapped, { what: 'the card window on screen' });
    await settled(app);
    for (const height of [800, 390, 500, 120]) {
      await app.invoke('notify_layout', { height });
      const info = await waitFor(
        () => {
          const i = windowInfo(home, win);
          return i.height === height && i;
        },
        { what: `the window ${height} px tall`, timeout: 3000 },
      ).catch(() => windowInfo(home, win));
      assert.equal(info.height, height);
      assert.equal(info.width, 356);
      // The window manager is told the size is fixed at exactly this.
      assert.deepEqual([info.minHeight, info.maxHeight], [height, height]);
      assert.ok(info.y + info.height <= 1000, `inside the screen: ${JSON.stringify(info)}`);
    }
  });
});

describe('timer widget and focus', { skip: missing }, () => {
  let run;
  let other;
  before(async () => (run = await startOnDesktop({ compositor: false })));
  after(async () => {
    if (other && other.exitCode === null) other.kill('SIGTERM');
    await run?.stop();
  });

  it('is a floating utility window that pauses on a click without taking the focus', async () => {
    const { app, home } = run;
    // Another application, focused, as when the user types in it.
    other = spawn(PROBE, ['window', 'Typing here'], { env: home.env(), stdio: ['ignore', 'pipe', 'ignore'] });
    const typing = await new Promise((res) => other.stdout.once('data', (d) => res(d.toString().trim())));
    await waitFor(() => windowInfo(home, typing).mapped, { what: 'the other window' });
    xdotool(home, 'windowactivate', '--sync', typing);
    await waitFor(() => probe(home, 'focus') === typing, { what: 'the other window to have the focus' });

    await app.switchTo('index.html');
    await app.invoke('focus_start', { phase: 'focus' });
    const win = await findWindow(home, app.pid(), 'Ivlora focus timer');
    const info = await waitFor(() => {
      const i = windowInfo(home, win);
      return i.mapped && i;
    }, { what: 'the timer widget on screen' });
    assert.deepEqual(info._NET_WM_WINDOW_TYPE, ['_NET_WM_WINDOW_TYPE_UTILITY']);
    assert.equal(info.input, false, 'the window asks never to be given the keyboard focus');

    await app.switchTo('timer.html');
    const button = await waitFor(
      () =>
        app.execute(`const b = document.querySelector('[aria-label="Pause"]');
          if (!b) return null;
          const r = b.getBoundingClientRect();
          return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`),
      { what: 'the pause button' },
    );
    xdotool(home, 'mousemove', '--sync', String(info.x + button.x), String(info.y + button.y));
    xdotool(home, 'click', '1');
    await waitFor(async () => (await app.invoke('focus_get')).ok.running === false, {
      what: 'the timer to pause',
    });
    await sleep(300);
    assert.equal(probe(home, 'focus'), typing, 'the focus stays with the other application');
  });

  it('announces the notification window as a notification', async () => {
    const { app, home } = run;
    await showCards(app, [CARDS[1]]);
    const win = await findWindow(home, app.pid(), 'Ivlora reminder');
    const info = windowInfo(home, win);
    assert.deepEqual(info._NET_WM_WINDOW_TYPE, ['_NET_WM_WINDOW_TYPE_NOTIFICATION']);
    assert.equal(info.input, false);
  });
});

describe('small windows without a compositing manager', { skip: missing }, () => {
  let run;
  before(async () => (run = await startOnDesktop({ compositor: false })));
  after(() => run?.stop());

  // Transparent pixels would show black on such a desktop. Only what the
  // window's shape leaves of it is on screen.
  const transparentPixels = (img, box) => {
    let n = 0;
    for (let y = box.y; y < box.y + box.height; y++) {
      for (let x = box.x; x < box.x + box.width; x++) if (img.data[(y * img.width + x) * 4 + 3] !== 255) n++;
    }
    return n;
  };
  const boxOf = (app, selector) =>
    app.execute(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };`,
      [selector],
    );

  it('draw an opaque, square variant, cut to the card or the pill without a margin', async (t) => {
    const { app, home } = run;
    await showCards(app, [CARDS[0]]);
    assert.equal(await app.execute('return document.documentElement.dataset.surface;'), 'opaque');
    await settled(app);
    const card = await boxOf(app, '.notify-stack .card');
    const notify = await findWindow(home, app.pid(), 'Ivlora reminder');
    assert.deepEqual(windowInfo(home, notify).shape, card, 'the window is cut to the card');
    const img = grab(home, notify);
    if (transparentPixels(img, card)) saveOnFailure(t, 'opaque-notify', img);
    assert.equal(transparentPixels(img, card), 0, 'pixels of the notification window that are not opaque');

    const timer = await showTimer(app, home);
    const pill = await boxOf(app, '.timer-pill');
    assert.deepEqual(pill, { x: 6, y: 8, width: 220, height: 44 });
    assert.deepEqual(windowInfo(home, timer).shape, pill, 'the window is cut to the pill');
    const pillImg = grab(home, timer);
    if (transparentPixels(pillImg, pill)) saveOnFailure(t, 'opaque-timer', pillImg);
    assert.equal(transparentPixels(pillImg, pill), 0, 'pixels of the timer widget that are not opaque');
  });
});

// The main window's own pixels against a fresh render of the same page. The
// webview paints only what its page reports as changed, so a change it
// fails to report stays wrong on screen until something paints it again.
describe('main window pixels', { skip: missing }, () => {
  let run;
  let win;
  before(async () => {
    run = await startOnDesktop({
      compositor: false,
      prepare: (home) => seedSettings(home, { welcomeShown: true, usageChoice: 'off' }),
    });
    const { app, home } = run;
    await app.switchTo('index.html');
    win = await findWindow(home, app.pid(), 'Ivlora');
    await waitFor(() => windowInfo(home, win).mapped, { what: 'the main window' });
    xdotool(home, 'windowactivate', '--sync', win);
  });
  after(() => run?.stop());

  const box = (app, selector) =>
    app.execute(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return { left: Math.floor(r.left), top: Math.floor(r.top), right: Math.ceil(r.right), bottom: Math.ceil(r.bottom) };`,
      [selector],
    );

  // The window as it is on screen, then as the page paints it afresh: a
  // passing change of the whole page's opacity has every pixel painted
  // again, twice (a change of the window's size would do as well, but
  // shows the scroll bars and scales pictures coarsely for a while).
  async function shownAndFresh(app, home) {
    const shown = grab(home, win);
    await app.execute(`document.documentElement.style.opacity = '0.99';`);
    await app.evalPromise(`new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))`);
    await sleep(200);
    await app.execute(`document.documentElement.style.opacity = '';`);
    await app.evalPromise(`new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))`);
    await sleep(300);
    return [shown, grab(home, win)];
  }

  // Pixels that differ, counted where `counts(x, y)` holds.
  function differing(a, b, counts) {
    let n = 0;
    for (let y = 0; y < a.height; y++) {
      for (let x = 0; x < a.width; x++) {
        if (!counts(x, y)) continue;
        const i = (y * a.width + x) * 4;
        const d = Math.abs(a.data[i] - b.data[i]) + Math.abs(a.data[i + 1] - b.data[i + 1]) + Math.abs(a.data[i + 2] - b.data[i + 2]);
        if (d > 24) n++;
      }
    }
    return n;
  }

  function compare(t, name, shown, fresh, counts) {
    const n = differing(shown, fresh, counts);
    if (n) {
      saveOnFailure(t, `${name}-shown`, shown);
      saveOnFailure(t, `${name}-fresh`, fresh);
    }
    return n;
  }

  it('leaves nothing of the envelope where it flew', async (t) => {
    const { app, home } = run;
    // A month together: the envelope of the first month's letter flies in
    // once the page reads the journey again, after any change of data.
    execFileSync('sqlite3', [home.file('ivlora.db')], {
      input: `.timeout 5000
              UPDATE categories SET created_at = created_at - 31 * 86400;
              UPDATE reminders SET created_at = created_at - 31 * 86400;`,
    });
    const settings = (await app.invoke('get_settings')).ok;
    await app.invoke('update_settings', { settings });
    await waitFor(() => app.execute(`return !!document.querySelector('.envelope.is-flying')`), {
      what: 'the envelope in flight',
    });
    await waitFor(() => app.execute(`return !document.querySelector('.envelope.is-flying')`), {
      what: 'the envelope to land',
    });
    await sleep(300);
    // The landed envelope keeps shaking, so its own corner is left out, and
    // so are the scroll bars, which the fresh render shows for a moment.
    const env = await box(app, '.envelope');
    const [shown, fresh] = await shownAndFresh(app, home);
    const n = compare(
      t,
      'envelope',
      shown,
      fresh,
      (x, y) => (x > env.right + 24 || y > env.bottom + 24) && x < shown.width - 16,
    );
    // A few edge pixels of the screen may differ: its entrance ends at a
    // fraction of a pixel from its rest. The flight's traces were
    // thousands.
    assert.ok(n < 40, `${n} pixels differ from a fresh render after the flight`);
  });

  it('shows each letter of the note on the preview card as it is typed', async (t) => {
    const { app, home } = run;
    xdotool(home, 'key', 'ctrl+n');
    await waitFor(() => app.execute(`return !!document.querySelector('.editor-preview .card')`), {
      what: 'the editor',
    });
    await sleep(500);
    xdotool(home, 'type', '--delay', '120', 'Morning pills');
    xdotool(home, 'key', 'Tab');
    xdotool(home, 'type', '--delay', '120', 'With breakfast');
    await waitFor(
      () => app.execute(`return document.querySelector('.editor-preview .card-body')?.textContent === 'With breakfast'`),
      { what: 'the note on the card' },
    );
    await sleep(500);
    const card = await box(app, '.editor-preview .card');
    const [shown, fresh] = await shownAndFresh(app, home);
    const inside = (x, y) => x >= card.left && x < card.right && y >= card.top && y < card.bottom;
    assert.equal(compare(t, 'preview', shown, fresh, inside), 0, 'pixels of the card that differ from a fresh render');
  });
});
