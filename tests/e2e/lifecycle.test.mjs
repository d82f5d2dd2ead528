// Starting, single instance, hidden starts, closing the main window, quitting,
// unclean exits and a start that cannot open its database.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, it } from 'node:test';

import { Home, alive, children, launch, seedSettings, showsPage, sleep, startApp, stopApp, trayClick, trayMenu, waitFor } from './harness.mjs';

const visibility = (app) => app.execute('return document.visibilityState');

describe('program lifecycle', () => {
  let home;
  let app;
  afterEach(async () => {
    await stopApp(app, home);
    app = undefined;
  });

  it('starts hidden with --minimized and a second start brings the main window up', async () => {
    ({ home, app } = await startApp({ args: ['--minimized'] }));
    assert.equal(await visibility(app), 'hidden');

    const second = launch(home, []);
    const ended = await second.done;
    assert.equal(ended.code, 0, ended.stderr);
    await waitFor(async () => (await visibility(app)) === 'visible', { what: 'the main window to show' });
    assert.ok(alive(app.pid()));
  });

  it('shows the main window at a plain start and writes the running marker', async () => {
    ({ home, app } = await startApp());
    await waitFor(async () => (await visibility(app)) === 'visible', { what: 'the main window to show' });
    assert.match(home.read('running.marker') ?? '', /^Ivlora 1\.1\.0, started \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  });

  it('keeps running when the main window closes and re-creates it on a second start', async () => {
    ({ home, app } = await startApp());
    const pid = app.pid();
    await app.invoke('hide_main');
    await app.switchTo('notify.html');
    await waitFor(async () => !(await app.windows()).some((w) => showsPage(w.url, 'index.html')), {
      what: 'the main window to go',
    });
    assert.ok(alive(pid));

    const second = launch(home, []);
    assert.equal((await second.done).code, 0);
    await app.switchTo('index.html');
    await waitFor(async () => (await visibility(app)) === 'visible', { what: 'the new main window' });
    assert.ok(alive(pid));
  });

  it('starts no thread of its own while it sits with the main window open on Today', async () => {
    ({ home, app } = await startApp());
    const pid = app.pid();
    await waitFor(() => app.execute('return !!document.querySelector(".screen-today")'), { what: 'Today' });
    const threads = () => {
      try {
        return readdirSync(`/proc/${pid}/task`);
      } catch {
        return [];
      }
    };
    // Start-up's own threads have come by now; the card poll runs every
    // few seconds meanwhile, and its answers are freed in this process.
    await sleep(3000);
    const known = new Set(threads());
    const born = new Set();
    const end = Date.now() + 25000;
    while (Date.now() < end) {
      for (const tid of threads()) {
        if (known.has(tid)) continue;
        let name = '(ended)';
        try {
          name = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
        } catch {
          // it ended between the two reads
        }
        born.add(`${tid} ${name}`);
      }
      await sleep(100);
    }
    assert.deepEqual([...born], []);
  });

  it('moves the small windows to a fresh web process once the main window closed and its hint went', async () => {
    ({ home, app } = await startApp());
    const pid = app.pid();
    const webProcesses = () =>
      children(pid).filter((p) => {
        try {
          return readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces');
        } catch {
          return false;
        }
      });
    const [before] = webProcesses();
    assert.ok(before);
    await app.invoke('hide_main');
    // The hint card comes first and goes after 6 s; the old process ends.
    const after = await waitFor(
      () => {
        const now = webProcesses();
        return now.length === 1 && now[0] !== before && !alive(before) && now[0];
      },
      { timeout: 25000, what: 'a fresh web process' },
    );
    // Both pages work in it.
    await app.switchTo('notify.html');
    assert.deepEqual((await app.invoke('notify_current')).ok.items, []);
    await app.switchTo('timer.html');
    assert.equal((await app.invoke('focus_get')).ok.phase, 'idle');

    // The main window comes back and shares the new process.
    assert.equal((await launch(home, []).done).code, 0);
    await app.switchTo('index.html');
    await waitFor(async () => (await visibility(app)) === 'visible', { what: 'the new main window' });
    assert.deepEqual(webProcesses(), [after]);
  });

  it('quits through the normal exit and removes the marker', async () => {
    ({ home, app } = await startApp());
    const pid = app.pid();
    assert.ok(home.read('running.marker'));
    await app.invoke('quit_app').catch(() => {});
    await waitFor(() => !alive(pid), { what: 'the program to end' });
    assert.equal(home.read('running.marker'), null);
  });

  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    it(`ends through the normal exit on ${signal}, as the user's Quit does`, async () => {
      home = await Home.create();
      const run = launch(home, ['--minimized']);
      await waitFor(() => home.read('running.marker'), { what: 'the running marker' });
      const ended = await run.stop(signal);
      assert.equal(ended.signal, null, ended.stderr);
      assert.equal(ended.code, 0, ended.stderr);
      assert.equal(home.read('running.marker'), null);
    });
  }

  it('switches the banners back on and leaves no crash note when SIGTERM comes during a focus phase', async () => {
    home = await Home.create();
    await seedSettings(home, { focusDnd: true });
    // A stand-in "gsettings", first on PATH: it logs its arguments and keeps
    // the banner setting in a file.
    const bin = join(home.root, 'bin');
    mkdirSync(bin);
    writeFileSync(
      join(bin, 'gsettings'),
      `#!/bin/sh
echo "$*" >> "${bin}/log"
case "$1" in
  set) printf %s "$4" > "${bin}/banners" ;;
  get) cat "${bin}/banners" 2>/dev/null || echo true ;;
esac
`,
    );
    chmodSync(join(bin, 'gsettings'), 0o755);
    const log = () => {
      try {
        return readFileSync(join(bin, 'log'), 'utf8').trim().split('\n');
      } catch {
        return [];
      }
    };
    const run = launch(home, ['--minimized'], { env: { PATH: `${bin}:${process.env.PATH}` } });
    await waitFor(() => trayMenu(home).children.length > 0, { what: 'the tray menu' });
    trayClick(home, 'Start a Focus Session');
    await waitFor(() => log().includes('set org.gnome.desktop.notifications show-banners false'), {
      what: 'the banners switched off',
    });

    const ended = await run.stop('SIGTERM');
    assert.equal(ended.code, 0, ended.stderr);
    assert.equal(log().at(-1), 'set org.gnome.desktop.notifications show-banners true');
    assert.equal(readFileSync(join(bin, 'banners'), 'utf8'), 'true');
    assert.equal(home.read('running.marker'), null);
    // The write-ahead log was checkpointed into the database.
    const wal = home.file('ivlora.db-wal');
    assert.ok(!existsSync(wal) || statSync(wal).size === 0);

    const next = launch(home, ['--minimized']);
    try {
      await waitFor(() => home.read('running.marker'), { what: 'the next start' });
      assert.equal(home.read('crash-notes.txt'), null);
    } finally {
      await next.stop();
    }
  });

  it('notes an unclean exit at the next start after a kill -9', async () => {
    ({ home, app } = await startApp({ args: ['--minimized'] }));
    const marker = home.read('running.marker');
    assert.ok(marker);
    process.kill(app.pid(), 'SIGKILL');
    await app.stop();
    app = undefined;

    const next = launch(home, ['--minimized']);
    try {
      const notes = await waitFor(() => home.read('crash-notes.txt'), { what: 'the crash notes' });
      assert.match(notes, /^== \d{4}-\d\d-\d\d \d\d:\d\d:\d\d Ivlora did not close normally last time\n/);
      assert.ok(notes.includes(`   Last run: ${marker.trim()}\n`));
      assert.ok(notes.includes('   Now: Ivlora 1.1.0, Linux x86_64\n'));
    } finally {
      await next.stop();
    }
  });

  it('ends the start with the build error when the database cannot be opened', async () => {
    home = await Home.create();
    mkdirSync(home.file('ivlora.db'), { recursive: true });
    const run = await launch(home, ['--minimized']).done;
    assert.notEqual(run.code, 0);
    assert.match(run.stderr, /error while building Ivlora/);
    assert.match(run.stderr, /database: /);
    // The panic hook was installed before the database step: the failure is
    // also in the crash notes.
    const lines = (home.read('crash-notes.txt') ?? '').split('\n');
    assert.match(lines[0], /^== \d{4}-\d\d-\d\d \d\d:\d\d:\d\d Ivlora hit an error$/);
    assert.match(lines[1], /^ {3}error while building Ivlora: database: ./);
    assert.match(lines[2], /^ {3}at \S+:\d+$/);
    assert.equal(lines[3], '   Ivlora 1.1.0, Linux x86_64');
  });
});
