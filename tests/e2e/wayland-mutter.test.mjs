// A GNOME Wayland session with Xwayland (the compositor nested in the
// test's own X server), the program started as the session starts it: with
// WAYLAND_DISPLAY and DISPLAY and no GDK_BACKEND. It talks to Xwayland, so
// the card sits at the top right of the work area, above a window raised
// over that corner, and the main window keeps the keyboard.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { waitFor } from './harness.mjs';
import { PROBE } from './x11/desktop.mjs';
import { readPam, writePng } from './x11/pixels.mjs';
import { missing, pixel, startNestedMutter, startUnder } from './wayland/compositors.mjs';

const skip = missing('mutter', 'Xwayland', 'xdotool', 'WebKitWebDriver');

describe('on a GNOME Wayland desktop with Xwayland', { skip }, () => {
  let home;
  let mutter;
  let app;
  let other;
  // The session's X display, as its programs see it.
  const xenv = () => ({ ...home.env(), DISPLAY: mutter.display, XAUTHORITY: mutter.xauthority });
  const probe = (...args) => execFileSync(PROBE, args, { env: xenv(), encoding: 'utf8' }).trim();
  const xdotool = (...args) => execFileSync('xdotool', args, { env: xenv(), encoding: 'utf8' }).trim();
  const info = (id) => JSON.parse(probe('info', id));
  // The program's window titled so that is on screen.
  const find = (title) =>
    waitFor(
      () =>
        probe('find', String(app.pid()), title)
          .split('\n')
          .filter(Boolean)
          .find((id) => info(id).mapped),
      { timeout: 30000, what: `the X window "${title}" on screen` },
    );
  // The window the compositor made active (it has the keyboard).
  const active = () => Number(xdotool('getactivewindow'));
  // The session's whole picture: the nested compositor's window on the
  // test's own X server.
  const screen = (name) => {
    const file = join(home.root, `${name}.pam`);
    execFileSync(PROBE, ['grab', 'root', file], { env: home.env() });
    return readPam(file);
  };

  let stop;
  before(async () => {
    ({ home, compositor: mutter, app, stop } = await startUnder(
      { privateDisplay: true, screen: '1920x1080x24' },
      (h) => startNestedMutter(h, '1920x1080'),
      (m) => ({ DISPLAY: m.display, XAUTHORITY: m.xauthority, WAYLAND_DISPLAY: m.wayland }),
    ));
  });
  after(async () => {
    other?.kill('SIGKILL');
    await stop?.();
  });

  it('puts the card at the top right, above a raised window, and leaves the keyboard where it was', async () => {
    // The main window is an X window of the session's Xwayland, with the
    // keyboard.
    const main = await find('Ivlora');
    await waitFor(() => active() === Number(main), { timeout: 20000, what: 'the main window to have the keyboard' });

    const r = await app.invoke('preview_notification', {
      gradientId: 'lilac',
      title: 'Hello there',
      body: 'This is where your reminders will pop up.',
    });
    assert.ok(!r.err, r.err);
    const card = await find('Ivlora reminder');
    // The work area is the whole screen here (no panel): 356 wide at the
    // margin of 20 less the page's own 18.
    const placed = await waitFor(
      () => {
        const i = info(card);
        return i.mapped && i.x === 1920 - 356 - 2 && i.y === 2 ? i : null;
      },
      { what: 'the card at the top right' },
    ).catch((e) => {
      throw new Error(`${e.message}; the card: ${probe('info', card)}`);
    });
    const state = placed._NET_WM_STATE;
    assert.ok(state.includes('_NET_WM_STATE_ABOVE'), `the card's state: ${state}`);
    assert.ok(state.includes('_NET_WM_STATE_STICKY'), `the card's state: ${state}`);
    // The card took no keyboard: for a while after it came, the main window
    // still has it.
    for (const end = Date.now() + 1500; Date.now() < end; ) {
      assert.equal(active(), Number(main), 'the main window lost the keyboard to the card');
      await new Promise((res) => setTimeout(res, 100));
    }

    // Another application's window, magenta, over that corner, activated
    // and raised.
    other = spawn(PROBE, ['window', 'Another application', 'ff00ff'], { env: xenv(), stdio: ['ignore', 'pipe', 'ignore'] });
    let said = '';
    other.stdout.on('data', (d) => (said += d));
    const otherId = await waitFor(() => /^(0x[0-9a-f]+)\n/.exec(said)?.[1], { what: 'the other window' });
    xdotool('windowsize', '--sync', otherId, '600', '400');
    xdotool('windowmove', '--sync', otherId, '1300', '0');
    xdotool('windowactivate', '--sync', otherId);
    xdotool('windowraise', otherId);
    await waitFor(() => active() === Number(otherId), { what: 'the other window to be active' });

    // On the session's picture the card's middle shows the card, the other
    // window's part beside it magenta.
    const magenta = (p) => p[0] > 230 && p[1] < 30 && p[2] > 230;
    let shot;
    try {
      await waitFor(
        () => {
          shot = screen('session');
          return magenta(pixel(shot, 1400, 300)) ? shot : null;
        },
        { what: 'the other window on screen' },
      );
      const cardPixels = [];
      for (let y = placed.y + 30; y < placed.y + 70; y += 4) {
        for (let x = placed.x + 30; x < placed.x + 330; x += 10) cardPixels.push(pixel(shot, x, y));
      }
      const covered = cardPixels.filter(magenta).length;
      assert.equal(covered, 0, `${covered} of ${cardPixels.length} points of the card show the other window`);
    } catch (e) {
      if (shot) writePng(shot, '/tmp/ivlora-e2e-mutter-session.png');
      throw e;
    }
  });

  it('tells the Settings screen that the program places its windows', async () => {
    const r = await app.invoke('bootstrap');
    assert.equal(r.ok.placesWindows, true);
  });
});

// The user's own choice of GDK's Wayland backend stands: the desktop then
// decides where the small windows go, and the main window is a Wayland
// window whose frame and shadow the toolkit draws itself.
describe('on the same desktop with GDK_BACKEND=wayland', { skip }, () => {
  let home;
  let app;
  let stop;
  before(async () => {
    ({ home, app, stop } = await startUnder(
      { privateDisplay: true, screen: '1920x1080x24' },
      (h) => startNestedMutter(h, '1920x1080'),
      (m) => ({ GDK_BACKEND: 'wayland', DISPLAY: m.display, XAUTHORITY: m.xauthority, WAYLAND_DISPLAY: m.wayland }),
    ));
  });
  after(() => stop?.());

  it('tells the Settings screen that the desktop places the windows', async () => {
    const r = await app.invoke('bootstrap');
    assert.equal(r.ok.placesWindows, false);
  });

  it('keeps no place for the timer that the desktop did not report', async () => {
    // A Wayland window learns nothing of where it is: its moves are none of
    // the user's, and the timer's saved place stays unset.
    const r = await app.invoke('focus_start', { phase: 'focus' });
    assert.ok(!r.err, r.err);
    try {
      await app.switchTo('timer.html');
      await waitFor(() => app.execute('return document.visibilityState === "visible"'), {
        timeout: 20000,
        what: 'the timer on screen',
      });
      await app.switchTo('index.html');
      for (const end = Date.now() + 1500; Date.now() < end; ) {
        const s = (await app.invoke('get_settings')).ok;
        assert.deepEqual([s.timerX, s.timerY], [null, null], 'the timer\'s place was saved');
        await new Promise((res) => setTimeout(res, 100));
      }
    } finally {
      await app.switchTo('index.html');
      await app.invoke('focus_reset');
    }
  });

  it("leaves the main window's shadow to the toolkit", async () => {
    // Across the middle of the screen, the window is what is not the
    // desktop's blue (its shadow darkens the blue): as wide as the window,
    // 1120, not wider by a band of the page's colour on either side.
    const desktop = (p) => p[2] > p[0] + 20;
    const width = (img) => {
      const y = 540;
      let left = 0;
      while (left < img.width && desktop(pixel(img, left, y))) left++;
      let right = img.width - 1;
      while (right > left && desktop(pixel(img, right, y))) right--;
      return right - left + 1;
    };
    let shot;
    let last = 0;
    const seen = await waitFor(
      () => {
        const file = join(home.root, 'session.pam');
        execFileSync(PROBE, ['grab', 'root', file], { env: home.env() });
        shot = readPam(file);
        const w = width(shot);
        const same = w === last && w > 1000 && w < 1400;
        last = w;
        return same ? w : null;
      },
      { timeout: 30000, interval: 300, what: 'the main window on screen' },
    );
    if (seen > 1124) writePng(shot, '/tmp/ivlora-e2e-mutter-wayland.png');
    assert.ok(seen <= 1124, `the window and what is painted around it are ${seen} wide`);
  });
});
