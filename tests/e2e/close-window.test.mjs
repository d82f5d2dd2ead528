// Closing the main window with Ctrl+W leaves the program in the tray, and
// the tray brings the window back as a fresh page, on Today. The keys go
// to the window as X events with xdotool (skipped where it is missing).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { afterEach, describe, it } from 'node:test';

import { showsPage, startApp, stopApp, trayClick, waitFor } from './harness.mjs';

let xdotool = true;
try {
  execFileSync('xdotool', ['version'], { stdio: 'ignore' });
} catch {
  xdotool = false;
}

const mainLabel = (app) => app.execute(`return document.querySelector('main')?.getAttribute('aria-label') ?? null`);

describe('closing the main window', () => {
  let home;
  let app;
  afterEach(async () => {
    await stopApp(app, home);
    app = undefined;
  });

  it('closes on Ctrl+W and comes back from the tray on Today', { skip: !xdotool && 'xdotool is not installed' }, async () => {
    ({ home, app } = await startApp({ privateDisplay: true }));
    await waitFor(async () => (await app.execute('return document.visibilityState')) === 'visible');
    await waitFor(async () => (await mainLabel(app)) === 'Today', { what: 'the frame' });
    const env = { ...process.env, DISPLAY: home.display };
    // Looked up at every press: GTK may replace the X window it first showed.
    const mainWindow = () =>
      execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid()), '--name', '^Ivlora$'], { env })
        .toString()
        .trim()
        .split('\n')
        .at(-1);
    const press = (keys) => execFileSync('xdotool', ['key', '--window', mainWindow(), keys], { env });

    // A window just mapped may not take keys yet: press again until it did.
    const pressUntil = async (keys, done, what) => {
      for (let i = 0; ; i++) {
        press(keys);
        try {
          return await waitFor(done, { timeout: 2000, what });
        } catch (err) {
          if (i === 2) throw err;
        }
      }
    };

    // Away from Today first, so coming back on Today means a fresh start.
    await pressUntil('ctrl+2', async () => (await mainLabel(app)) === 'Reminders', 'Reminders');
    const pid = app.pid();
    const mainGone = async () => !(await app.windows()).some((w) => showsPage(w.url, 'index.html'));
    try {
      press('ctrl+w');
    } catch (err) {
      // The window may be gone before the keys are released; that is the point.
      if (!/BadWindow/.test(String(err.message))) throw err;
    }
    await app.switchTo('notify.html');
    await waitFor(mainGone, { what: 'the main window to close' });
    assert.ok(pid === app.pid());

    // Until the old window is fully gone the driver may still hand it out,
    // and a click that reached the old window brings nothing back: switch
    // until the page answers, and click again if it never does.
    const backOnToday = async () => {
      const w = (await app.windows()).find((x) => showsPage(x.url, 'index.html'));
      if (!w) return false;
      await app.cmd('POST', '/window', { handle: w.handle }).catch(() => {});
      return (await mainLabel(app).catch(() => null)) === 'Today';
    };
    for (let i = 0; ; i++) {
      trayClick(home, 'Open Ivlora');
      try {
        await waitFor(backOnToday, { timeout: 5000, what: 'the main window on Today' });
        break;
      } catch (err) {
        if (i === 2) throw err;
      }
    }
    assert.equal(await app.execute('return location.hash'), '#/today');
  });
});
