// A focus phase started on the main window's Focus screen brings up the
// timer widget and, when the user chose it, the countdown beside the tray
// icon; Reset ends both.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startApp, stopApp, waitFor } from './harness.mjs';
import { click, ctrl, hasCommand, returningUser, trayLabel } from './screens-two.mjs';

describe('Focus screen', () => {
  let home;
  let app;
  let main;
  let settingsCommands = false;
  before(async () => {
    ({ home, app } = await startApp());
    // The page's address gains the route as a hash later; keep the handle.
    main = (await app.switchTo('index.html')).handle;
    settingsCommands = (await hasCommand(app, 'update_settings', { settings: null })) && (await returningUser(app));
  });
  after(() => stopApp(app, home));

  const widgetVisible = async () => {
    await app.switchTo('timer.html');
    const v = await app.execute(`return document.visibilityState`);
    await app.cmd('POST', '/window', { handle: main });
    return v === 'visible';
  };

  const typeMinutes = (text) =>
    app.execute(
      `const f = document.querySelector('[aria-label="Custom duration in minutes"]');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(f, arguments[0]);
       f.dispatchEvent(new Event('input', { bubbles: true }));`,
      [text],
    );

  const startFromScreen = async (minutes) => {
    await ctrl(app, '3');
    await waitFor(() => app.execute(`return !!document.querySelector('.focus-controls .focus-start')`), {
      what: 'the Focus screen, idle',
    });
    await typeMinutes(minutes);
    await click(app, 'Start');
    await waitFor(() => app.execute(`return !!document.querySelector('[aria-label="Reset timer"]')`), {
      what: 'the running controls',
    });
  };

  const reset = async () => {
    await click(app, 'Reset timer');
    await waitFor(() => app.execute(`return !!document.querySelector('.focus-controls .focus-start')`), {
      what: 'the Start button again',
    });
  };

  it('Start shows the widget, with the typed minutes brought into 1..240; Reset hides it', async () => {
    await ctrl(app, '3');
    await waitFor(() => app.execute(`return !!document.querySelector('.focus-countdown')`), { what: 'the ring' });
    await typeMinutes('999');
    await waitFor(() => app.execute(`return document.querySelector('.focus-countdown').textContent === '240:00'`), {
      what: 'the ring to show 240:00',
    });
    await startFromScreen('999');
    const state = await app.invoke('focus_get');
    assert.equal(state.ok.phase, 'focus');
    assert.equal(state.ok.durationMs, 240 * 60000);
    await waitFor(widgetVisible, { what: 'the timer widget on screen' });
    await reset();
    await waitFor(async () => !(await widgetVisible()), { what: 'the widget to go away' });
  });

  it('with "Both" chosen the tray shows the countdown too, until Reset', async () => {
    assert.ok(settingsCommands, 'choosing where the timer shows needs the settings commands');
    await ctrl(app, '3');
    await app.execute(`[...document.querySelectorAll('[role="radio"]')].find((r) => r.textContent.startsWith('Both')).click()`);
    await waitFor(async () => (await app.invoke('get_settings')).ok.timerDisplay === 'both', { what: 'the choice saved' });
    await startFromScreen('30');
    await waitFor(widgetVisible, { what: 'the timer widget on screen' });
    const label = await waitFor(() => /\d+:\d\d$/.test(trayLabel(home)) && trayLabel(home), {
      what: 'the countdown beside the tray icon',
    });
    assert.match(label, /(30:00|29:[0-5]\d)$/);
    await reset();
    await waitFor(async () => !(await widgetVisible()), { what: 'the widget to go away' });
    await waitFor(() => trayLabel(home) === '', { what: 'the tray countdown to go away' });
  });
});
