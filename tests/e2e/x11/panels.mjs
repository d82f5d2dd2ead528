// Real panels from Debian on a test's own X server and session bus: the
// Xfce panel with its status tray (a StatusNotifier host that also docks
// XEmbed icons), set up in the test's own home, and trayer (an XEmbed system
// tray). Each answers where it is and a stop().
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { alive, busctl, children, waitFor } from '../harness.mjs';
import { installed, startHelper, windowInfo, xdotool } from './desktop.mjs';

// The settings store the panel reads its layout from: started by the bus
// on demand, but then with the bus's home rather than the test's.
const XFCONF_SERVICE = '/usr/share/dbus-1/services/org.xfce.Xfconf.service';

// Why the panel tests cannot run here, or false when they can.
export function missingPanels() {
  for (const p of ['xfce4-panel', 'trayer', 'xwininfo']) if (!installed(p)) return `${p} is not installed`;
  if (!existsSync(XFCONF_SERVICE)) return 'the Xfce settings store (xfconf) is not installed';
  return false;
}

const owned = (home, name) =>
  busctl(home, ['call', 'org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'NameHasOwner', 's', name])
    .data[0];

// The widest of the program's visible windows of the X class `cls`, with
// its place and size, or null.
function widestWindow(home, cls) {
  let ids = [];
  try {
    ids = xdotool(home, 'search', '--onlyvisible', '--class', cls).split('\n').filter(Boolean);
  } catch {
    return null; // none: xdotool says so with its exit status
  }
  let best = null;
  for (const id of ids) {
    try {
      const w = windowInfo(home, id);
      if (w.mapped && (!best || w.width > best.width)) best = { id, ...w };
    } catch {
      // gone meanwhile
    }
  }
  return best;
}

// Ends the helpers and what they started (the panel's plugin runs in a
// process of its own).
function stopper(procs) {
  return async () => {
    const all = procs.flatMap((p) => [...children(p.pid), p.pid]);
    for (const p of procs) if (p.exitCode === null && p.signalCode === null) p.kill('SIGTERM');
    await waitFor(() => all.every((pid) => !alive(pid)), { timeout: 3000, what: 'the panel to end' }).catch(() =>
      all.forEach((pid) => alive(pid) && process.kill(pid, 'SIGKILL')),
    );
  };
}

// One panel along the top of the screen, 32 pixels high, holding only the
// status tray.
const PANEL_CONFIG = `<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
`;

// The Xfce panel on the home's display and bus. Answers { panel, stop },
// `panel()` giving the panel's window now ({ id, x, y, width, height }).
export async function startXfcePanel(home) {
  const dir = join(home.configHome, 'xfce4', 'xfconf', 'xfce-perchannel-xml');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'xfce4-panel.xml'), PANEL_CONFIG);
  const xfconfd = /^Exec=(\S+)/m.exec(readFileSync(XFCONF_SERVICE, 'utf8'))[1];
  const procs = [];
  const stop = stopper(procs);
  const panel = () => widestWindow(home, 'xfce4-panel');
  try {
    procs.push(await startHelper(home, xfconfd, [], () => owned(home, 'org.xfce.Xfconf'), 'the Xfce settings store'));
    // Ready once its status tray watches for items and the panel is drawn.
    procs.push(
      await startHelper(
        home,
        'xfce4-panel',
        ['--sm-client-disable'],
        () => owned(home, 'org.kde.StatusNotifierWatcher') && panel()?.width > 100,
        'the Xfce panel with its status tray',
      ),
    );
  } catch (e) {
    await stop();
    throw e;
  }
  return { panel, stop };
}

// The panel's watcher's list of registered items.
export const registeredItems = (home) =>
  busctl(home, [
    'get-property',
    'org.kde.StatusNotifierWatcher',
    '/StatusNotifierWatcher',
    'org.kde.StatusNotifierWatcher',
    'RegisteredStatusNotifierItems',
  ]).data;

// The panel's popup menu while it is open: the panel's plugin process draws
// it as a window of its own ({ id, x, y, width, height }), or null.
export function panelMenu(home) {
  const w = widestWindow(home, 'wrapper');
  return w && w.height > 60 ? w : null;
}

// trayer along the top-left of the screen, as wide as its icons. Answers
// { tray, stop }, `tray()` giving its window now.
export async function startTrayer(home) {
  const procs = [];
  const stop = stopper(procs);
  const tray = () => widestWindow(home, '^trayer$');
  try {
    procs.push(
      await startHelper(
        home,
        'trayer',
        // A dock: the window manager leaves it where it asks to be.
        ['--edge', 'top', '--align', 'left', '--widthtype', 'request', '--height', '32', '--SetDockType', 'true'],
        () => tray(),
        'trayer',
      ),
    );
  } catch (e) {
    await stop();
    throw e;
  }
  return { tray, stop };
}

// The program's XEmbed icon where a tray has docked it, inside the tray's
// window `trayId`: its place on the screen and size, or null.
export function dockedIcon(home, trayId) {
  const tree = execFileSync('xwininfo', ['-tree', '-id', trayId], { env: home.env(), encoding: 'utf8' });
  const m = /0x[0-9a-f]+ "[^"]*": \("ivlora" "Ivlora"\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)/.exec(tree);
  return m && { width: Number(m[1]), height: Number(m[2]), x: Number(m[3]), y: Number(m[4]) };
}
