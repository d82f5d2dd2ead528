// The focus timer in the real program: a phase started from the main window
// brings the timer widget up at the top centre of the screen, counting
// down; its stop button ends the phase and the widget goes away again.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startApp, stopApp, waitFor } from './harness.mjs';

const PILL = '[aria-label="Focus timer"]';

describe('focus timer widget', () => {
  let home;
  let app;
  before(async () => ({ home, app } = await startApp()));
  after(() => stopApp(app, home));

  // What the timer window's page shows: whether the window is on screen (a
  // page in an unmapped window is hidden), and the pill's countdown and label.
  const widget = () =>
    app.execute(`
      const pill = document.querySelector('${PILL}');
      return {
        visibility: document.visibilityState,
        time: pill?.querySelector('.timer-time')?.textContent ?? null,
        label: pill?.querySelector('.timer-label')?.textContent ?? null,
      };`);

  it('stays hidden and empty while the timer is idle', async () => {
    await app.switchTo('timer.html');
    const w = await widget();
    assert.deepEqual(w, { visibility: 'hidden', time: null, label: null });
  });

  it('shows the widget when a focus phase starts from the main window', async () => {
    await app.switchTo('index.html');
    const r = await app.invoke('focus_start', { phase: 'focus' });
    assert.equal(r.ok.phase, 'focus');
    assert.equal(r.ok.running, true);
    assert.equal(r.ok.durationMs, 25 * 60000);
    assert.equal(r.ok.endsAt - r.ok.startedAt, 25 * 60000);

    await app.switchTo('timer.html');
    // The page redraws every 250 ms from the back end's endsAt.
    const w = await waitFor(
      async () => {
        const v = await widget();
        return v.visibility === 'visible' && /^(25:00|24:[45]\d)$/.test(v.time) && v;
      },
      { what: 'the timer widget on screen, counting down from 25:00' },
    );
    assert.equal(w.label, 'Focus');
    // No saved place: the top centre of the screen's work area (the test
    // screen is 1920 wide and has no panels), 14 px down.
    const rect = await app.cmd('GET', '/window/rect');
    assert.deepEqual(rect, { x: (1920 - 232) / 2, y: 14, width: 232, height: 60 });

    const state = await app.invoke('focus_get');
    assert.equal(state.ok.running, true);
  });

  it('hides the widget when its stop button resets the timer', async () => {
    await app.switchTo('timer.html');
    await app.execute(`document.querySelector('${PILL} .timer-stop').click();`);
    await waitFor(async () => (await widget()).visibility === 'hidden', {
      what: 'the timer widget to go away',
    });
    const state = await app.invoke('focus_get');
    assert.equal(state.ok.phase, 'idle');
    assert.equal(state.ok.running, false);
  });
});
