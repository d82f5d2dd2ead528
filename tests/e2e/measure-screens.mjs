// Measures the reminder screens in the real webview. Not a test: run it by
// hand under an X server and a session bus, on a Release build:
//
//   IVLORA_BUILD_DIR=build-perf xvfb-run -a dbus-run-session node tests/e2e/measure-screens.mjs
//
// It fills a fresh home with 1,000 reminders, then times, RUNS times each
// (median and worst): switching from Today to Reminders until the list is
// painted, one keystroke in the search field until the list shows it, and
// opening the editor until the dialog is painted. "Painted" is the second
// animation frame after the change is in the document; a long list counts
// as painted once its first screenful of tiles is (more are drawn as the
// list scrolls), and a keystroke once the list shows only what matches.
// Beside each figure it prints a reference measured in the same run, the
// floor of any change: one short line of text changed in the same page until
// it is painted, timed the same way (timings on a shared machine move by
// more than most changes do).
// It measures as a user past the first launch: the welcome letter would
// otherwise lie over the screens, and the editor open over it
// (IVLORA_MEASURE_FIRST_LAUNCH=1 leaves the letter open).
import { startApp, stopApp, waitFor } from './harness.mjs';
import { passFirstLaunch } from './page-steps.mjs';

const COUNT = Number(process.env.IVLORA_MEASURE_REMINDERS ?? 1000);
const RUNS = Number(process.env.IVLORA_MEASURE_COUNT ?? 10);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Runs `act` in the page, then waits until `done` holds and two frames
// have been drawn; answers the milliseconds in between.
async function timed(app, act, done) {
  // The page's policy forbids building functions from text, so both steps
  // are written into the script itself.
  return app.executeAsync(
    `const finish = arguments[arguments.length - 1];
     const act = () => { ${act} };
     const done = () => { ${done} };
     const t0 = performance.now();
     act();
     const check = () => {
       if (!done()) return setTimeout(check, 0);
       requestAnimationFrame(() => requestAnimationFrame(() => finish(performance.now() - t0)));
     };
     check();`,
  );
}

const clickNav = (name) =>
  `[...document.querySelectorAll('.topbar button')].find((b) => b.textContent.trim() === ${JSON.stringify(name)}).click();`;

const { home, app } = await startApp();
try {
  await waitFor(() => app.execute('return !!document.querySelector(".topbar")'), { what: 'the main window' });
  if (!process.env.IVLORA_MEASURE_FIRST_LAUNCH) await passFirstLaunch(app);
  const pad = (n) => String(n).padStart(2, '0');
  for (let i = 0; i < COUNT; i++) {
    const r = await app.invoke('save_reminder', {
      input: {
        title: `Reminder number ${i} ${'with a longer title '.repeat(i % 3)}`.trim(),
        description: i % 7 === 0 ? 'Water and a stretch' : '',
        categoryId: null, recurrenceType: 'daily', scheduledDate: null,
        scheduledTimes: [`${pad(i % 24)}:${pad((i * 7) % 60)}`], recurrenceDays: [], intervalMinutes: null,
        windowStart: null, windowEnd: null, gradientId: null, snoozeDuration: null, icon: null, ringInQuiet: false,
      },
    });
    if (!r.ok) throw new Error(`save_reminder: ${JSON.stringify(r)}`);
  }
  await app.execute('localStorage.setItem("pavix.reminders.view", "list"); location.reload();');
  await waitFor(() => app.execute('return !!document.querySelector(".topbar")'), { what: 'the reload' });
  const TILES = '.rem-tile:not(.rem-tile-new)';
  // The group badges count every reminder, drawn or not yet.
  const listed = `[...document.querySelectorAll('.rem-count')].reduce((n, b) => n + Number(b.textContent), 0)`;
  await waitFor(() => app.execute(`${clickNav('Reminders')} return ${listed} >= ${COUNT}`), {
    timeout: 30000,
    what: 'every reminder listed',
  });

  const switching = [];
  const typing = [];
  const opening = [];
  const reference = [];
  await app.execute(`const line = document.createElement('div');
    line.id = 'measure-reference';
    line.style.cssText = 'position:fixed;left:8px;bottom:8px;font:12px sans-serif';
    document.body.append(line);`);
  for (let run = 0; run < RUNS; run++) {
    reference.push(await timed(app, `document.getElementById('measure-reference').textContent = 'run ${run}';`, 'return true;'));
    await app.execute(clickNav('Today'));
    await waitFor(() => app.execute('return !!document.querySelector(".screen-today")'));
    switching.push(await timed(app, clickNav('Reminders'), `return document.querySelectorAll('${TILES}').length >= 12;`));

    // A user types some moments after arriving, once the list has settled.
    await new Promise((r) => setTimeout(r, 1000));
    const key = run % 2 ? 'Water' : 'Wate';
    typing.push(
      await timed(
        app,
        `const el = document.querySelector('input[type=search]');
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, ${JSON.stringify(key)});
         el.dispatchEvent(new Event('input', { bubbles: true }));`,
        `return document.querySelector('input[type=search]').value === ${JSON.stringify(key)} && ${listed} < ${COUNT};`,
      ),
    );
    await app.execute(`const el = document.querySelector('input[type=search]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, '');
      el.dispatchEvent(new Event('input', { bubbles: true }));`);

    opening.push(
      await timed(app, `document.querySelector('.topbar button[aria-label="New reminder"]').click();`, `return !!document.querySelector('.editor-form');`),
    );
    await app.execute(`document.querySelector('.modal-foot .button:not(.button-primary)').click();`);
    await waitFor(async () => !(await app.execute('return !!document.querySelector(".editor-form")')));
  }
  const ref = median(reference);
  const line = (label, xs, budget) =>
    console.log(
      `${label}: median ${median(xs).toFixed(1)} ms, worst ${Math.max(...xs).toFixed(1)} ms (budget ${budget} ms); ` +
        `reference, one line of text changed and painted: median ${ref.toFixed(1)} ms`,
    );
  console.log(`${COUNT} reminders, ${RUNS} runs each`);
  line('switch to Reminders, list painted', switching, 150);
  line('keystroke in search reflected', typing, 50);
  line('editor open and painted', opening, 100);
} finally {
  await stopApp(app, home);
}
