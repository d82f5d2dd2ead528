// Toasts and dialogs in the real webview: a toast that comes while a dialog
// is open leaves the dialog's footer buttons free to press, at the window's
// usual size and at its smallest.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startApp, stopApp, waitFor } from './harness.mjs';
import { click, passFirstLaunch } from './page-steps.mjs';

const SIZES = [
  ['usual', 1120, 740],
  ['smallest', 880, 600],
];

const boxes = (app, selector) =>
  app.execute(
    `return [...document.querySelectorAll(arguments[0])].map((e) => {
       const r = e.getBoundingClientRect();
       return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
     });`,
    [selector],
  );

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

describe('toasts over a dialog', () => {
  let home;
  let app;
  before(async () => {
    ({ home, app } = await startApp());
    await waitFor(() => app.execute('return !!document.querySelector(".topbar")'), { what: 'the main window' });
    await passFirstLaunch(app);
  });
  after(() => stopApp(app, home));

  for (const [name, width, height] of SIZES) {
    it(`stay clear of the editor's footer at the ${name} size`, async () => {
      await app.cmd('POST', '/window/rect', { width, height });
      await waitFor(async () => (await app.execute('return window.innerWidth')) === width, {
        what: `the window ${width} px wide`,
      });
      await click(app, 'button', 'New reminder', '.topbar');
      // A toast of the editor's own: the preview on screen.
      await click(app, 'button', 'Preview on Screen', '[role="dialog"]');
      await waitFor(() => app.execute(`return !!document.querySelector('.toast')`), { what: 'the toast' });
      // Once the toast and the dialog have come in.
      await waitFor(() => app.execute('return document.getAnimations().length === 0'), {
        what: 'the motion to end',
      });
      const [toast] = await boxes(app, '.toast-stack');
      const buttons = await boxes(app, '.modal-foot button');
      assert.ok(buttons.length >= 2, 'Cancel and Add Reminder');
      for (const b of buttons) assert.ok(!overlap(toast, b), `toast ${JSON.stringify(toast)} over ${JSON.stringify(b)}`);
      assert.ok(toast.top >= 0 && toast.bottom <= height, `the toast inside the window: ${JSON.stringify(toast)}`);
      await click(app, 'button', 'Cancel', '.modal-foot');
      await waitFor(async () => !(await app.execute('return !!document.querySelector("[role=dialog]")')), {
        what: 'the editor to close',
      });
      // With the dialog gone the toast goes back to its usual place.
      const back = await app.execute(
        `const s = document.querySelector('.toast-stack'); return s ? innerHeight - s.getBoundingClientRect().bottom : 20;`,
      );
      assert.equal(Math.round(back), 20);
    });
  }
});
