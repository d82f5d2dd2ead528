// The page-side shell object: commands, their replies and failures, events
// and the shell's own commands, in each of the three windows.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startApp, stopApp } from './harness.mjs';

describe('page bridge', () => {
  let home;
  let app;
  before(async () => ({ home, app } = await startApp()));
  after(() => stopApp(app, home));

  it('answers bootstrap through invoke with its keys in order', async () => {
    const r = await app.evalPromise(`window.__IVLORA_SHELL__.invoke('bootstrap', {})
      .then((b) => ({ keys: Object.keys(b), platform: b.platform, version: b.version, dataDir: b.dataDir,
                      settingsKeys: Object.keys(b.settings).slice(0, 3) }))`);
    assert.deepEqual(r.ok.keys, ['settings', 'categories', 'platform', 'version', 'dataDir', 'placesWindows']);
    assert.equal(r.ok.platform, 'linux');
    assert.equal(r.ok.version, '1.1.0');
    assert.equal(r.ok.dataDir, home.dataDir);
    assert.deepEqual(r.ok.settingsKeys, ['theme', 'gradientId', 'ambientBackground']);
  });

  it('answers invokeText with the reply as JSON text, and its failures as invoke does', async () => {
    const r = await app.evalPromise(`Promise.all([
        window.__IVLORA_SHELL__.invokeText('notify_peek', {}),
        window.__IVLORA_SHELL__.invoke('notify_peek', {}),
        window.__IVLORA_SHELL__.invokeText('no_such_command', {}).then(() => 'resolved', (e) => e),
      ]).then(([text, value, failure]) => ({ type: typeof text, same: JSON.stringify(JSON.parse(text)) === JSON.stringify(value), failure }))`);
    assert.deepEqual(r.ok, { type: 'string', same: true, failure: 'Command no_such_command not found' });
  });

  it('rejects an unknown command with a plain string', async () => {
    const r = await app.invoke('no_such_command');
    assert.deepEqual(r, { err: 'Command no_such_command not found', type: 'string', isError: false });
  });

  it('passes a command failure on as the back end wrote it', async () => {
    const r = await app.invoke('preview_reminder', { id: 987654 });
    assert.deepEqual(r, { err: 'Reminder not found.', type: 'string', isError: false });
  });

  it('refuses shell commands that no window is granted', async () => {
    const r = await app.invoke('shell:window|close', {});
    assert.equal(r.type, 'string');
    assert.match(r.err, /not allowed/);
  });

  it('delivers events to listeners until they unlisten', async () => {
    const r = await app.evalPromise(`(async () => {
      const s = window.__IVLORA_SHELL__;
      const seen = [];
      const id = await s.listen('pavix://settings-changed', (p) => seen.push(p));
      await s.invoke('toggle_pause', {});
      await new Promise((r) => { const t = () => (seen.length ? r() : setTimeout(t, 10)); t(); });
      await s.unlisten('pavix://settings-changed', id);
      await s.invoke('toggle_pause', {});
      await new Promise((r) => setTimeout(r, 150));
      return { idType: typeof id, count: seen.length, first: Object.keys(seen[0])[0],
               paused: seen[0].pausedUntil !== null && seen[0].pausedUntil !== undefined };
    })()`);
    assert.deepEqual(r.ok, { idType: 'number', count: 1, first: 'theme', paused: true });
  });

  it('keeps the other listeners of an event when one unlistens', async () => {
    const r = await app.evalPromise(`(async () => {
      const s = window.__IVLORA_SHELL__;
      const a = [];
      const b = [];
      const idA = await s.listen('pavix://settings-changed', (p) => a.push(p));
      const idB = await s.listen('pavix://settings-changed', (p) => b.push(p));
      await s.unlisten('pavix://settings-changed', idA);
      await s.invoke('toggle_pause', {});
      await new Promise((r) => { const t = () => (b.length ? r() : setTimeout(t, 10)); t(); });
      await s.invoke('toggle_pause', {});
      await new Promise((r) => { const t = () => (b.length > 1 ? r() : setTimeout(t, 10)); t(); });
      await s.unlisten('pavix://settings-changed', idB);
      return { distinct: idA !== idB, a: a.length, b: b.length };
    })()`);
    assert.deepEqual(r.ok, { distinct: true, a: 0, b: 2 });
  });

  it('resolves startDragging and popupMenu without a pressed button', async () => {
    const r = await app.evalPromise(`(async () => {
      const s = window.__IVLORA_SHELL__;
      return { drag: await s.startDragging(), menu: await s.popupMenu([{ id: 'a', text: 'A' }, { separator: true }]) };
    })()`);
    assert.deepEqual(r.ok, { drag: null, menu: null });
  });

  it('gives every window its page and label', async () => {
    const labels = {};
    for (const [page, label] of [['notify.html', 'notify'], ['timer.html', 'timer'], ['index.html', 'main']]) {
      await app.switchTo(page);
      labels[page] = await app.execute('return window.__IVLORA_SHELL__.label');
    }
    assert.deepEqual(labels, { 'notify.html': 'notify', 'timer.html': 'timer', 'index.html': 'main' });
  });
});
