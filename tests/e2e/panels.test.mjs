// The tray icon in two real panels from Debian, beside the stand-ins of
// tray.test.mjs: the Xfce panel's status tray (a StatusNotifier host) and
// trayer (an XEmbed system tray). Each runs on the test's own X server with
// a window manager and its own session bus, and the test uses them with the
// pointer, as a person does.
import assert from 'node:assert/strict';
import { afterEach, describe, it } from 'node:test';

import { Home, launch, waitFor } from './harness.mjs';
import { grab, missingDesktop, startDesktop } from './x11/desktop.mjs';
import { dockedIcon, missingPanels, panelMenu, registeredItems, startTrayer, startXfcePanel } from './x11/panels.mjs';
import {
  click,
  closeMainWindow,
  mainWindow,
  menuRows,
  menuShape,
  shownWindow,
  spot,
  trayBlue,
  waitForMainWindow,
} from './x11/screen.mjs';

const skip = missingDesktop() || missingPanels();

// Clicks on the icon where `where()` finds it now until `shown()` answers,
// in case a click comes before the panel acts on clicks or the panel was
// still settling; the wait between two is long enough for the first one's
// answer.
function clickUntil(home, where, shown, what, button = '1') {
  return waitFor(
    () => {
      const got = shown();
      if (!got) {
        const at = where();
        if (at) click(home, at.x, at.y, button);
      }
      return got;
    },
    { what, timeout: 40000, interval: 4000 },
  );
}

// The program's menu as the panel draws it: "Open Ivlora" | the pause item
// and the "Pause Reminders" submenu | the two for the current card | the
// focus session and the test card | "Quit Ivlora".
const MENU_SHAPE = 'item - item item> - item item - item item - item';

describe('tray icon in the Xfce panel', { skip }, () => {
  let home;
  let stopDesktop;
  let panel;
  let run;
  afterEach(async () => {
    await run?.stop();
    await panel?.stop();
    await stopDesktop?.();
    home?.remove();
    home = stopDesktop = panel = run = undefined;
  });

  it('registers with the panel, shows in it, opens the main window on a left click and its menu on a right click', async () => {
    home = await Home.create({ privateDisplay: true });
    stopDesktop = await startDesktop(home);
    panel = await startXfcePanel(home);
    run = launch(home);
    const { pid } = run;

    await waitFor(() => registeredItems(home).some((s) => s.startsWith(`org.kde.StatusNotifierItem-${pid}-`)), {
      what: 'the icon to register with the panel',
      timeout: 30000,
    });
    const icon = () => {
      const p = panel.panel();
      const s = spot(grab(home, p.id), trayBlue);
      return s.count >= 20 && { x: p.x + s.x, y: p.y + s.y };
    };
    await waitFor(icon, { what: "the icon in the panel's picture", timeout: 30000 });

    // Closed, the main window comes back with a left click on the icon.
    await waitForMainWindow(home, pid);
    await closeMainWindow(home, pid);
    await clickUntil(home, icon, () => mainWindow(home, pid), 'the main window after a left click');

    // A right click opens the program's menu, drawn by the panel.
    const openMenu = async () => {
      const menu = await clickUntil(home, icon, () => panelMenu(home), 'the menu', '3');
      // Drawn in full once its rows stop changing between two pictures.
      let before = '';
      const rows = await waitFor(
        () => {
          const r = menuRows(grab(home, menu.id));
          const shape = menuShape(r).join(' ');
          const same = shape === before;
          before = shape;
          return same && shape.includes('item') && r;
        },
        { what: 'the menu drawn', interval: 200 },
      );
      return { menu, items: rows.filter((r) => r !== 'separator'), shape: menuShape(rows).join(' ') };
    };
    const pick = ({ menu }, item) => click(home, menu.x + menu.width / 2, menu.y + (item.top + item.bottom) / 2);

    const first = await openMenu();
    assert.equal(first.shape, MENU_SHAPE);
    // Its seventh entry shows a test card, its last one quits.
    pick(first, first.items[6]);
    await shownWindow(home, pid, 'Ivlora reminder');
    const second = await openMenu();
    pick(second, second.items.at(-1));
    await waitFor(() => run.code !== undefined, { what: 'the program to quit', timeout: 20000 });
    assert.equal(run.code, 0, run.stderr);
    assert.equal(home.read('running.marker'), null, 'a quit through the normal exit');
  });
});

describe('tray icon in trayer', { skip }, () => {
  let home;
  let stopDesktop;
  let tray;
  let run;
  afterEach(async () => {
    await run?.stop();
    await tray?.stop();
    await stopDesktop?.();
    home?.remove();
    home = stopDesktop = tray = run = undefined;
  });

  it('docks and opens the main window on a left click', async () => {
    home = await Home.create({ privateDisplay: true });
    stopDesktop = await startDesktop(home);
    tray = await startTrayer(home);
    run = launch(home, ['--minimized']);
    const { pid } = run;

    const icon = () => {
      const at = dockedIcon(home, tray.tray().id);
      return at && { x: at.x + at.width / 2, y: at.y + at.height / 2 };
    };
    await waitFor(icon, { what: 'the icon docked in trayer', timeout: 30000 });
    await waitFor(() => spot(grab(home, tray.tray().id), trayBlue).count >= 20, {
      what: "the icon in trayer's picture",
      timeout: 30000,
    });
    assert.equal(mainWindow(home, pid), null, 'started in the tray');
    await clickUntil(home, icon, () => mainWindow(home, pid), 'the main window after a left click');
  });
});
