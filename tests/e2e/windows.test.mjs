// Window behaviour the shell adds to a page: zoom keys in the main window.
// WebDriver's key actions go straight to the page, past the window, so the
// keys are sent as X events with xdotool (skipped where it is missing).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, it } from 'node:test';

import { startApp, stopApp, waitFor } from './harness.mjs';

let xdotool = true;
try {
  execFileSync('xdotool', ['version'], { stdio: 'ignore' });
} catch {
  xdotool = false;
}

describe('main window', { skip: !xdotool && 'xdotool is not installed' }, () => {
  let home;
  let app;
  let window;
  before(async () => {
    ({ home, app } = await startApp({ privateDisplay: true }));
    await waitFor(async () => (await app.execute('return document.visibilityState')) === 'visible');
    const env = { ...process.env, DISPLAY: home.display };
    window = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid()), '--name', '^Ivlora$'], { env })
      .toString()
      .trim()
      .split('\n')[0];
  });
  after(() => stopApp(app, home));

  const press = (keys) =>
    execFileSync('xdotool', ['key', '--window', window, keys], { env: { ...process.env, DISPLAY: home.display } });
  const width = () => app.execute('return window.innerWidth');

  it('zooms with Ctrl+= and Ctrl+- and resets with Ctrl+0', async () => {
    const base = await width();
    press('ctrl+equal');
    const larger = await waitFor(async () => {
      const w = await width();
      return w < base && w;
    }, { what: 'the page to zoom in' });
    assert.ok(Math.abs(larger - base / 1.2) <= 2, `${base} -> ${larger}`);
    press('ctrl+0');
    await waitFor(async () => (await width()) === base, { what: 'the zoom to reset' });
    press('ctrl+minus');
    await waitFor(async () => (await width()) > base, { what: 'the page to zoom out' });
  });

  it('keeps the zoom keys from the page and passes other Ctrl keys on', async () => {
    await app.execute(`window.__keys = [];
      window.addEventListener('keydown', (e) => { if (e.ctrlKey) window.__keys.push(e.key); }, true);`);
    press('ctrl+equal');
    press('ctrl+0');
    press('ctrl+k');
    const keys = await waitFor(async () => {
      const k = await app.execute('return window.__keys');
      return k.includes('k') && k;
    }, { what: 'the page to get Ctrl+K' });
    assert.deepEqual(keys.filter((k) => k !== 'Control'), ['k']);
  });
});
