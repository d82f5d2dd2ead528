// Measures a large backup's import in the real program, as the settings
// screen makes it: the page hands the whole text to import_data. Not a
// test; run by hand against a Release build, under its own X server and
// session bus:
//
//   xvfb-run -a dbus-run-session -- env IVLORA_BUILD_DIR=build/perf \
//     node tests/e2e/backup_measure.mjs
//
// The page builds a document of REMINDERS reminders and HISTORY history
// entries (printed as an export prints it), imports it ROUNDS times, then
// exports it once. It prints the medians in seconds, the text's size, and
// the peak resident memory of the program's own process (VmHWM) before and
// after, against the text's size, and its resident memory at the end; the
// web process holds the page's copy.
import { readFileSync } from 'node:fs';

import { startApp, stopApp } from './harness.mjs';

const ROUNDS = Number(process.env.ROUNDS ?? 3);
const REMINDERS = Number(process.env.REMINDERS ?? 10000);
const HISTORY = Number(process.env.HISTORY ?? 200000);

const statusKiB = (pid, field) =>
  Number(new RegExp(`${field}:\\s+(\\d+)`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
const peakKiB = (pid) => statusKiB(pid, 'VmHWM');

const { home, app } = await startApp();
try {
  const pid = app.pid();
  const before = peakKiB(pid);
  const built = await app.evalPromise(`(async () => {
    const s = window.__IVLORA_SHELL__;
    const doc = JSON.parse(JSON.stringify({ app: 'Ivlora', schemaVersion: 3, exportedAt: 0,
      settings: await s.invoke('get_settings', {}), focusSessions: [],
      categories: [{ builtin: true, gradientId: 'rose', icon: 'heart', id: 1, name: 'Health', sortOrder: 0 }] }));
    doc.reminders = [];
    for (let i = 1; i <= ${REMINDERS}; i++) {
      doc.reminders.push({ categoryId: 1, createdAt: i, description: 'Something to do now and then',
        enabled: true, gradientId: null, icon: null, id: i, intervalMinutes: null, lastFiredAt: null,
        nextFireAt: null, recurrenceDays: [], recurrenceType: 'daily', ringInQuiet: false,
        scheduledDate: null, scheduledTimes: ['09:00', '14:30'], snoozeDuration: null,
        snoozedUntil: null, title: 'Reminder ' + i, updatedAt: i, windowEnd: null, windowStart: null });
    }
    doc.history = [];
    for (let i = 1; i <= ${HISTORY}; i++) {
      const at = 1720000000 + i * 37;
      doc.history.push({ actedAt: at + 60, displayedAt: at, id: i, reminderId: 1 + i % ${REMINDERS},
        scheduledAt: at, snoozeCount: 0, snoozedUntil: null, status: 'done', title: 'Reminder ' + i });
    }
    window.__backupText = JSON.stringify(doc, null, 2);
    return window.__backupText.length;
  })()`);
  if (!built.ok) throw new Error(JSON.stringify(built));
  // One call each: the driver gives up on a script after some seconds.
  const timed = async (command, args) => {
    const t = await app.evalPromise(`(async () => {
      const t0 = performance.now();
      const reply = await window.__IVLORA_SHELL__.invoke('${command}', ${args});
      return { s: (performance.now() - t0) / 1000, reply };
    })()`);
    if (!t.ok) throw new Error(`${command}: ${JSON.stringify(t)}`);
    return t.ok;
  };
  const times = [];
  let count;
  for (let i = 0; i < ROUNDS; i++) {
    const t = await timed('import_data', '{ json: window.__backupText }');
    times.push(t.s);
    count = t.reply;
  }
  times.sort((a, b) => a - b);
  const exported = await timed('export_data', '{}');
  const r = { ok: { bytes: built.ok, count, import_s: times[times.length >> 1], export_s: exported.s } };
  const after = peakKiB(pid);
  // What the program still holds once the work is done: the memory the
  // import used should have gone back.
  const held = statusKiB(pid, 'VmRSS');
  const mib = (k) => Math.round(k / 1024);
  console.log(JSON.stringify({ ...r.ok, rounds: ROUNDS, peak_before_mib: mib(before),
                               peak_after_mib: mib(after), rss_after_mib: mib(held), text_mib: Math.round(r.ok.bytes / 1048576),
                               growth_per_text: +((after - before) * 1024 / r.ok.bytes).toFixed(2) }));
} finally {
  await stopApp(app, home);
}
