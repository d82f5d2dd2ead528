// Measures one command's round trip from the page: invoke to its reply, as
// the screens meet it, in the real webview. Not a test; run by hand against
// a Release build, under its own X server and session bus:
//
//   xvfb-run -a dbus-run-session -- env IVLORA_BUILD_DIR=build/perf \
//     node tests/e2e/roundtrip.mjs
//
// It stores 500 reminders, then times ROUNDS calls each of list_reminders
// and of get_settings (whose handler only copies the settings: its time is
// the bridge's own cost) and prints their medians in milliseconds. The
// handler's own time for list_reminders is bench/command_bench.cpp's.
import { startApp, stopApp } from './harness.mjs';

const ROUNDS = Number(process.env.ROUNDS ?? 300);
const REMINDERS = Number(process.env.REMINDERS ?? 500);

const { home, app } = await startApp();
try {
  const made = await app.evalPromise(`(async () => {
    const s = window.__IVLORA_SHELL__;
    for (let i = 0; i < ${REMINDERS}; i++) {
      await s.invoke('save_reminder', { input: { title: 'Reminder ' + i, recurrenceType: 'daily',
                                                 scheduledTimes: ['0' + (6 + i % 4) + ':' + String(i % 60).padStart(2, '0')] } });
    }
    return (await s.invoke('list_reminders', {})).length;
  })()`);
  const timed = await app.evalPromise(`(async () => {
    const s = window.__IVLORA_SHELL__;
    const median = async (command) => {
      const times = [];
      for (let i = 0; i < ${ROUNDS}; i++) {
        const t0 = performance.now();
        await s.invoke(command, {});
        times.push(performance.now() - t0);
      }
      times.sort((a, b) => a - b);
      means[command] = times.reduce((a, b) => a + b, 0) / times.length;
      return times[times.length >> 1];
    };
    // The page's clock counts whole milliseconds: the mean shows what the
    // median cannot.
    const means = {};
    await median('list_reminders');  // warm up
    // The page's own share: parsing a reply of that size.
    const text = JSON.stringify(await s.invoke('list_reminders', {}));
    const t0 = performance.now();
    for (let i = 0; i < 50; i++) JSON.parse(text);
    const parse = (performance.now() - t0) / 50;
    return { list_reminders: await median('list_reminders'), get_settings: await median('get_settings'),
             parse_reply: parse, reply_bytes: text.length, mean: means };
  })()`);
  console.log(JSON.stringify({ reminders: made.ok, rounds: ROUNDS, median_ms: timed.ok }));
} finally {
  await stopApp(app, home);
}
