// The tray icon as a desktop's StatusNotifier host meets it: a stand-in
// watcher on the test's own session bus takes the icon's registration, and
// the test then calls the icon and reads its menu over the bus as a host
// does.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';
import { afterEach, describe, it } from 'node:test';

import {
  APP_ID,
  ITEM,
  App,
  BUILD,
  Home,
  busctl,
  launch,
  seedSettings,
  showsPage,
  sleep,
  startWatcher,
  stopApp,
  trayClick,
  trayMenu,
  waitFor,
} from './harness.mjs';

// The web process may report that the desktop's accessibility bus is
// missing; a test session has none, and it is not ours to warn about.
function ownWarnings(stderr) {
  return stderr
    .split('\n')
    .filter((line) => !line.includes("Can't connect to a11y bus"))
    .join('\n');
}

const xdotool = (home, ...args) => execFileSync('xdotool', args, { env: home.env(), encoding: 'utf8' }).trim();

// Where the program's visible windows are: [{WINDOW, X, Y, WIDTH, HEIGHT}].
function visibleWindows(home) {
  let ids = [];
  try {
    ids = xdotool(home, 'search', '--onlyvisible', '--class', 'ivlora').split('\n').filter(Boolean);
  } catch {
    // none visible: xdotool says so with its exit status
  }
  return ids.map((id) =>
    Object.fromEntries(
      xdotool(home, 'getwindowgeometry', '--shell', id)
        .split('\n')
        .map((l) => l.split('='))
        .map(([k, v]) => [k, Number(v)]),
    ),
  );
}

const itemProperty = (home, item, name) =>
  busctl(home, ['get-property', item.name, item.path, ITEM, name]).data;

const visibility = (app) => app.execute('return document.visibilityState');

describe('tray icon on a StatusNotifier host', () => {
  let home;
  let app;
  let watcher;
  let run;
  afterEach(async () => {
    watcher?.stop();
    await run?.stop();
    await stopApp(app, home);
    app = watcher = run = undefined;
  });

  it('registers, opens the main window on Activate and re-creates it after a close', async () => {
    home = await Home.create();
    watcher = await startWatcher(home);
    app = await App.start(home, { args: ['--minimized'] });
    const item = await waitFor(() => watcher.registrations[0], { what: 'the icon to register' });

    assert.equal(itemProperty(home, item, 'Id'), 'pavix-tray');
    assert.equal(itemProperty(home, item, 'ItemIsMenu'), false);
    assert.deepEqual(itemProperty(home, item, 'ToolTip'), ['', [], 'Ivlora', '']);
    // The picture: one 64 x 64 pixmap of ARGB bytes, its corner transparent.
    const [[w, h, bytes]] = itemProperty(home, item, 'IconPixmap');
    assert.deepEqual([w, h, bytes.length], [64, 64, 64 * 64 * 4]);
    assert.equal(bytes[0], 0);
    assert.ok(bytes.some((b, i) => i % 4 === 0 && b === 255), 'some pixel is opaque');

    assert.equal(await visibility(app), 'hidden');
    busctl(home, ['call', item.name, item.path, ITEM, 'Activate', 'ii', '0', '0']);
    await waitFor(async () => (await visibility(app)) === 'visible', { what: 'the main window to show' });

    await app.invoke('hide_main');
    await app.switchTo('notify.html');
    await waitFor(async () => !(await app.windows()).some((x) => showsPage(x.url, 'index.html')), {
      what: 'the main window to go',
    });
    // A middle click does nothing.
    busctl(home, ['call', item.name, item.path, ITEM, 'SecondaryActivate', 'ii', '0', '0']);
    busctl(home, ['call', item.name, item.path, ITEM, 'Activate', 'ii', '0', '0']);
    await app.switchTo('index.html');
    await waitFor(async () => (await visibility(app)) === 'visible', { what: 'the re-created main window' });
    assert.equal((await app.windows()).filter((x) => showsPage(x.url, 'index.html')).length, 1);
  });

  it('exports its menu over dbusmenu, with item texts and the countdown label that follow the program', async () => {
    home = await Home.create();
    await seedSettings(home, { timerDisplay: 'both' });
    watcher = await startWatcher(home);
    run = launch(home, ['--minimized']);
    const item = await waitFor(() => watcher.registrations[0], { what: 'the icon to register' });
    const path = itemProperty(home, item, 'Menu');

    const menu = trayMenu(home, item.name, path);
    const shape = (n) => (n.type === 'separator' ? '-' : n.label);
    assert.deepEqual(menu.children.map(shape), [
      'Open Ivlora',
      '-',
      'Pause reminders for 1 hour',
      'Pause Reminders',
      '-',
      'Snooze Current Reminder',
      'Dismiss Current Reminder',
      '-',
      'Start a Focus Session',
      'Show Test Notification',
      '-',
      'Quit Ivlora',
    ]);
    const sub = menu.children[3];
    assert.deepEqual(sub.children.map(shape), ['30 Minutes', '1 Hour', '2 Hours', 'Until Tomorrow', '-', 'Resume']);

    trayClick(home, 'Pause reminders for 1 hour', item.name, path);
    await waitFor(
      () => /^Resume reminders \(paused until \d\d:\d\d\)$/.test(trayMenu(home, item.name, path).children[2].label),
      { what: 'the pause item to offer the resume' },
    );
    trayClick(home, 'Resume', item.name, path);
    await waitFor(() => trayMenu(home, item.name, path).children[2].label === 'Pause reminders for 1 hour', {
      what: 'the pause item back',
    });

    assert.equal(itemProperty(home, item, 'XAyatanaLabel'), '');
    trayClick(home, 'Start a Focus Session', item.name, path);
    await waitFor(() => /^\u25CF (25:00|24:[45]\d)$/.test(itemProperty(home, item, 'XAyatanaLabel')), {
      what: 'the countdown beside the icon',
    });
  });

  it('registers with a watcher that comes up after the program', async () => {
    home = await Home.create();
    run = launch(home, ['--minimized']);
    // Its menu is on the bus before any host asks.
    await waitFor(() => trayMenu(home).children[0].label === 'Open Ivlora', { what: 'the menu on the bus' });
    watcher = await startWatcher(home);
    const item = await waitFor(() => watcher.registrations[0], { what: 'the icon to register' });
    assert.equal(itemProperty(home, item, 'Id'), 'pavix-tray');
    assert.doesNotMatch(run.stderr, /CRITICAL/);
  });
});

// A host that draws no menu of its own asks the item for one. It opens at
// the pointer and stays on screen, also the first time after the pause
// item's text grew.
describe('tray menu opened by the item itself', () => {
  let home;
  let run;
  afterEach(async () => {
    await run?.stop();
    home?.remove();
    run = home = undefined;
  });

  it('stays inside the screen at its right edge after the pause item grew', async () => {
    home = await Home.create({ privateDisplay: true }); // 1600 x 1000
    // The open menu: the largest visible window of the program.
    const menuRect = () => {
      let best = null;
      for (const g of visibleWindows(home)) {
        if (g.WIDTH > 50 && (!best || g.WIDTH * g.HEIGHT > best.WIDTH * best.HEIGHT)) best = g;
      }
      return best;
    };
    const openMenu = () => busctl(home, ['call', APP_ID, '/StatusNotifierItem', ITEM, 'ContextMenu', 'ii', '0', '0']);

    run = launch(home, ['--minimized']);
    await waitFor(() => trayMenu(home).children.length > 0, { what: 'the tray menu' });
    xdotool(home, 'mousemove', '1598', '300');
    openMenu();
    const first = await waitFor(menuRect, { what: 'the menu on screen' });
    assert.ok(first.X + first.WIDTH <= 1600, JSON.stringify(first));
    xdotool(home, 'key', 'Escape');
    await waitFor(() => !menuRect(), { what: 'the menu to close' });

    trayClick(home, 'Pause reminders for 1 hour');
    await waitFor(() => trayMenu(home).children[2].label.startsWith('Resume'), { what: 'the longer pause text' });
    await sleep(200);
    openMenu();
    const second = await waitFor(menuRect, { what: 'the menu on screen again' });
    assert.ok(second.WIDTH > first.WIDTH, 'the menu grew with its text');
    assert.ok(second.X >= 0 && second.X + second.WIDTH <= 1600, JSON.stringify(second));
    assert.ok(second.Y >= 0 && second.Y + second.HEIGHT <= 1000, JSON.stringify(second));
    assert.doesNotMatch(ownWarnings(run.stderr), /CRITICAL|WARNING/);
  });
});

// Where no StatusNotifier host runs, the icon sits in the XEmbed system tray
// (here a stand-in that docks it at the screen's top-left corner) with the
// same behaviour: a left click brings the main window, a right click the
// menu, a middle click nothing.
describe('tray icon in an XEmbed system tray', () => {
  let home;
  let run;
  let tray;
  afterEach(async () => {
    if (tray?.exitCode === null) tray.kill('SIGTERM');
    await run?.stop();
    home?.remove();
    run = home = tray = undefined;
  });

  it('opens the main window on a left click and the menu on a right click', async () => {
    home = await Home.create({ privateDisplay: true });
    tray = spawn(join(BUILD, 'xembed_tray'), [], { env: home.env(), stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    tray.stdout.on('data', (d) => (out += d));
    await waitFor(() => out.includes('ready\n'), { what: 'the stand-in tray' });
    run = launch(home, ['--minimized']);
    const [, x, y] = await waitFor(() => /^docked \S+ (\d+) (\d+)$/m.exec(out), { what: 'the icon docked' });
    const click = (button) => xdotool(home, 'mousemove', String(Number(x) + 4), String(Number(y) + 4), 'click', button);
    const mainShown = () => visibleWindows(home).some((g) => g.WIDTH === 1120 && g.HEIGHT === 740);

    click('2');
    await sleep(500);
    assert.equal(mainShown(), false);
    click('1');
    await waitFor(mainShown, { what: 'the main window' });

    click('3');
    await waitFor(() => visibleWindows(home).some((g) => g.WIDTH > 50 && g.WIDTH < 600 && g.HEIGHT > 100), {
      what: 'the menu',
    });
    assert.doesNotMatch(ownWarnings(run.stderr), /CRITICAL|WARNING/);
  });
});
