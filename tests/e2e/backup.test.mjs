// Backups in the real program: an export lands in the user's download
// folder as a private file, an import of it brings the same reminders back
// with freshly planned firing times, and a damaged file changes nothing.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { App, Home, stopApp } from './harness.mjs';

describe('backup export and import', () => {
  let home;
  let app;
  let downloads;

  before(async () => {
    home = await Home.create();
    // The download folder the desktop names, set before the program starts.
    downloads = join(home.root, 'Fetched');
    mkdirSync(downloads);
    writeFileSync(join(home.configHome, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Fetched"\n');
    app = await App.start(home);
  });
  after(() => stopApp(app, home));

  const ok = async (command, args = {}, options = {}) => {
    const r = await app.invoke(command, args, options);
    assert.ok('ok' in r, `${command}: ${JSON.stringify(r.err)}`);
    return r.ok;
  };

  const reminder = (title, times) => ({
    title,
    description: '',
    categoryId: null,
    recurrenceType: 'daily',
    scheduledDate: null,
    scheduledTimes: times,
    recurrenceDays: [],
    intervalMinutes: null,
    windowStart: null,
    windowEnd: null,
    gradientId: null,
    enabled: true,
    snoozeDuration: null,
    icon: null,
    ringInQuiet: false,
  });

  let file;
  let before_;

  it('exports everything to a private file in the download folder', async () => {
    await ok('save_reminder', { input: reminder('Drink water', ['09:30', '15:00']) });
    await ok('save_reminder', { input: reminder('Stretch', ['11:00']) });
    before_ = await ok('list_reminders');
    assert.ok(before_.filter((r) => r.enabled).every((r) => r.nextFireAt !== null));
    assert.equal(before_.filter((r) => r.enabled).length, 2);

    file = await ok('export_data');
    assert.equal(join(downloads, file.slice(downloads.length + 1)), file);
    assert.match(file, /\/ivlora-backup-\d{8}-\d{4}\.json$/);
    assert.equal(statSync(file).mode & 0o777, 0o600);
    const text = readFileSync(file, 'utf8');
    assert.ok(text.startsWith('{\n  "app": "Ivlora",\n  "categories": ['));
    assert.ok(!text.endsWith('\n'));
  });

  it('imports the file back: the same reminders, planned afresh', async () => {
    const text = readFileSync(file, 'utf8');
    await ok('delete_reminder', { id: before_[0].id });
    await ok('update_settings', { settings: { ...(await ok('get_settings')), theme: 'dark' } });

    const count = await ok('import_data', { json: text });
    assert.equal(count, before_.length);
    const after_ = await ok('list_reminders');
    assert.deepEqual(after_, before_);
    assert.equal((await ok('get_settings')).theme, JSON.parse(text).settings.theme);
  });

  it('imports a text of several megabytes, characters beyond ASCII included', async () => {
    // Long texts reach the program in parts of 2^20 UTF-16 units; the
    // leading blanks put a character of two units across the first cut.
    const doc = JSON.parse(readFileSync(file, 'utf8'));
    const template = doc.reminders[0];
    const titles = [];
    for (let i = 0; i < 12000; i++) titles.push(`Tea \u00e9 \u{1F375}${'\u{1F600}'.repeat(40)} ${i}`);
    // Switched off, so the open Today screen does not lay out twelve
    // thousand agenda items while the test goes on.
    doc.reminders = titles.map((title, i) => ({ ...template, id: 1000 + i, title, enabled: false }));
    const body = JSON.stringify(doc, null, 2);
    let pad = 0;
    while (pad < 4000) {
      const c = (' '.repeat(pad) + body).charCodeAt((1 << 20) - 1);
      if (c >= 0xd800 && c <= 0xdbff) break;
      pad++;
    }
    assert.ok(pad < 4000);
    const text = ' '.repeat(pad) + body;
    assert.ok(text.length > 3 * (1 << 20));

    // Megabytes each way: about 3 s each here, and more than the usual 10 s on
    // a busy machine.
    const slow = { timeout: 30000 };
    assert.equal(await ok('import_data', { json: text }, slow), titles.length);
    const got = (await ok('list_reminders', {}, slow)).map((r) => r.title).sort();
    assert.deepEqual(got, [...titles].sort());
  });

  it('leaves everything as it was after a damaged file', async () => {
    const doc = JSON.parse(readFileSync(file, 'utf8'));
    const reminders = await ok('list_reminders');
    const settings = await ok('get_settings');
    const categories = await ok('list_categories');

    doc.reminders[0].scheduledTimes = ['25:00'];
    const damaged = await app.invoke('import_data', { json: JSON.stringify(doc) });
    assert.deepEqual(damaged.err, 'This backup looks damaged, so nothing was changed.');
    const cut = await app.invoke('import_data', { json: readFileSync(file, 'utf8').slice(0, 200) });
    assert.deepEqual(cut.err, "This file couldn't be read as an Ivlora backup.");

    assert.deepEqual(await ok('list_reminders'), reminders);
    assert.deepEqual(await ok('get_settings'), settings);
    assert.deepEqual(await ok('list_categories'), categories);
  });
});
