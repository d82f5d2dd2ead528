// What a window shows from the moment it comes on screen, frame by frame as
// the X server holds it: a card and the timer widget come up already drawn
// (never black, grey or an empty box), with or without a compositing
// manager, and the main
// window reopened from the tray shows its page's canvas until the page has
// painted, never black.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, before, describe, it } from 'node:test';

import { ITEM, busctl, seedSettings, showsPage, sleep, waitFor } from './harness.mjs';
import { PROBE, askLessMotion, missingDesktop, startOnDesktop } from './x11/desktop.mjs';

const missing = missingDesktop();

// Starts watching for the window `title` of the program to come on screen;
// answers a promise of its frames over the first `span` ms.
function watchFrames(home, pid, title, span) {
  const child = spawn(PROBE, ['frames', String(pid), title, String(span)], {
    env: home.env(),
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  return new Promise((res, rej) => {
    child.on('exit', (code) => {
      if (code !== 0) return rej(new Error(`the frame watcher ended with ${code}`));
      res(out.split('\n').filter(Boolean).map((l) => JSON.parse(l)));
    });
  });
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
