// Starting, single instance, hidden starts, closing the main window, quitting,
// unclean exits and a start that cannot open its database.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { afterEach, describe, it } from 'node:test';

import { Home, alive, launch, showsPage, startApp, stopApp, waitFor } from './harness.mjs';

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

  it('quits through the normal exit and removes the marker', async () => {
    ({ home, app } = await startApp());
    const pid = app.pid();
    assert.ok(home.read('running.marker'));
    await app.invoke('quit_app').catch(() => {});
    await waitFor(() => !alive(pid), { what: 'the program to end' });
    assert.equal(home.read('running.marker'), null);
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
