// A Wayland session without Xwayland whose compositor offers desktop layers
// (sway, on no screen): the card floats on the top layer, anchored to the
// corner its settings name, over the ordinary window that fills the screen,
// and the keyboard stays where it was.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { waitFor } from './harness.mjs';
import { writePng } from './x11/pixels.mjs';
import {
  boxOf,
  grim,
  missing,
  pixel,
  startHeadlessSway,
  startUnder,
  swaymsg,
  unprivilegedUser,
} from './wayland/compositors.mjs';

const skip = missing('sway', 'grim', 'swaymsg', 'WebKitWebDriver');

// The views of sway's tree (windows it tiles or floats), with their titles.
function views(home, sway) {
  const out = [];
  const walk = (n) => {
    if (n.pid) out.push({ name: n.name, focused: n.focused });
    for (const k of [...(n.nodes ?? []), ...(n.floating_nodes ?? [])]) walk(k);
  };
  walk(swaymsg(home, sway, ['-t', 'get_tree']));
  return out;
}

describe('on a Wayland desktop with layers and without Xwayland', { skip }, () => {
  let home;
  let sway;
  let app;
  let stop;
  before(async () => {
    ({ home, compositor: sway, app, stop } = await startUnder(
      { user: unprivilegedUser() },
      startHeadlessSway,
      (s) => ({ DISPLAY: undefined, XAUTHORITY: undefined, WAYLAND_DISPLAY: s.wayland }),
    ));
  });
  after(() => stop?.());

  it('floats the card at the top right over the window that fills the screen, without the keyboard', async () => {
    // The main window, the only one sway tiles, fills the output and has
    // the keyboard.
    await waitFor(() => views(home, sway).some((v) => v.name === 'Ivlora' && v.focused), {
      timeout: 30000,
      what: 'the main window with the keyboard',
    });
    // Its page on screen: the light theme's canvas, not the desktop's grey.
    await waitFor(() => pixel(grim(home, sway), 1900, 1000)[0] > 150, {
      timeout: 30000,
      what: 'the main page on screen',
    });

    const r = await app.invoke('preview_notification', {
      gradientId: 'lilac',
      title: 'Hello there',
      body: 'This is where your reminders will pop up.',
    });
    assert.ok(!r.err, r.err);

    // The card is 356 wide at a margin of 20, of which the page's own 18
    // lie around the card: it shows from x = 1920 - 2 - 18 leftwards and
    // from y = 2 + 18 down, whatever its height. It is the lilac right of
    // the main page's content (which shows the card too), high up; the
    // page under it has no such colour.
    const area = { left: 1510, top: 0, right: 1919, bottom: 500 };
    const lilac = (p) => p[2] > p[0] + 12 && p[2] > p[1] + 12;
    let picture;
    let last;
    const box = await waitFor(
      () => {
        picture = grim(home, sway);
        const b = boxOf(picture, area, lilac);
        // Whole once two pictures in a row agree.
        const same = b && last && JSON.stringify(b) === JSON.stringify(last);
        last = b;
        return same && b.bottom - b.top > 40 ? b : null;
      },
      { timeout: 20000, interval: 200, what: 'the card on screen' },
    ).catch((e) => {
      if (picture) writePng(picture, '/tmp/ivlora-e2e-sway.png');
      throw e;
    });
    const near = (got, want) => Math.abs(got - want) <= 4;
    assert.ok(near(box.right, 1920 - 2 - 18 - 1), `card's right edge at ${box.right}: ${JSON.stringify(box)}`);
    assert.ok(near(box.top, 2 + 18), `card's top edge at ${box.top}: ${JSON.stringify(box)}`);
    assert.ok(near(box.left, 1920 - 2 - 356 + 18), `card's left edge at ${box.left}: ${JSON.stringify(box)}`);
    assert.ok(box.bottom < 400, `the card reaches down to ${box.bottom}`);

    // It is no window of sway's own (those it would tile beside the main
    // one), and the main window kept the keyboard.
    const now = views(home, sway);
    assert.deepEqual(
      now.map((v) => v.name),
      ['Ivlora'],
      `sway's windows: ${JSON.stringify(now)}`,
    );
    assert.ok(now[0].focused, 'the main window kept the keyboard');
    // The card's page reads its real place (the browser alone says 0, 0).
    await app.switchTo('notify.html');
    assert.deepEqual(await app.execute('return [screenX, screenY, screenLeft, screenTop]'), [1562, 2, 1562, 2]);
  });

  it('tells the Settings screen that the program places its windows', async () => {
    await app.switchTo('index.html');
    const r = await app.invoke('bootstrap');
    assert.equal(r.ok.placesWindows, true);
  });
});
