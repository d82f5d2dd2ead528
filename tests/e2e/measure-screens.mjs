// Measures the reminder screens in the real webview. Not a test: run it by
// hand under an X server and a session bus, on a measuring build (make build-perf):
//
//   IVLORA_BUILD_DIR=build-perf xvfb-run -a dbus-run-session node tests/e2e/measure-screens.mjs
//   IVLORA_MEASURE_ENV="JSC_useJIT=true" ...   # extra environment for the program
//
// It fills a fresh home with 1,000 reminders, then times, RUNS times each
// (median and worst): switching from Reminders to Today until its day row
// (which stands for every reminder of the day) is painted, switching from
// Today to Reminders until the list is painted, and from Focus to Reminders
// (what leaving Today adds shows as the difference), one keystroke in the
// search field until the list shows it, a burst of 47 keys typed 15 ms
// apart until the list shows the last, opening the editor (over Today, whose
// day row stands for every reminder of the day, and over Reminders) until
// the dialog is painted, and each key typed into the editor's title.
// "Painted" is the second animation frame after the change is in the
// document; a long list counts as painted once its first screenful of tiles
// is (more are drawn as the list scrolls), and a keystroke once the list
// shows only what matches. A key in the search and
// in the editor's title is also timed until the page shows it, laid out
// ("shown": the list, or the title and the card preview), before the paint.
// Beside them, in the same run, the reference: the same steps for a change
// of one small element's text, the floor any painted figure stands on.
// It measures as a user past the first launch: the welcome letter would
// otherwise lie over the screens, and the editor open over it
// (IVLORA_MEASURE_FIRST_LAUNCH=1 leaves the letter open).
import { startApp, stopApp, waitFor } from './harness.mjs';
import { passFirstLaunch } from './page-steps.mjs';

const COUNT = Number(process.env.IVLORA_MEASURE_REMINDERS ?? 1000);
const RUNS = Number(process.env.IVLORA_MEASURE_COUNT ?? 10);
// Extra environment for the program, "NAME=VALUE NAME=VALUE", to compare
// settings without a rebuild.
const EXTRA_ENV = Object.fromEntries(
  (process.env.IVLORA_MEASURE_ENV ?? '')
    .split(/\s+/)
    .filter(Boolean)
    .map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]),
);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// Runs `act` in the page, then waits until `done` holds and two frames
// have been drawn. Answers [shown, painted]: the milliseconds until `done`
// held with the page laid out, and until the second frame after it.
async function timedBoth(app, act, done) {
  // The page's policy forbids building functions from text, so both steps
  // are written into the script itself. The act runs in a task of its own:
  // the driver's work after a script it runs (tens of milliseconds with a
  // text field focused) would otherwise count as the page's.
  return app.executeAsync(
    `const finish = arguments[arguments.length - 1];
     const act = () => { ${act} };
     const done = () => { ${done} };
     setTimeout(() => {
       const t0 = performance.now();
       act();
       const check = () => {
         if (!done()) return setTimeout(check, 0);
         document.documentElement.getBoundingClientRect();
         const shown = performance.now() - t0;
         requestAnimationFrame(() => requestAnimationFrame(() => finish([shown, performance.now() - t0])));
       };
       // An update the event asked for is made by the end of its task.
       Promise.resolve().then(check);
     }, 0);`,
  );
}
const timed = async (app, act, done) => (await timedBoth(app, act, done))[1];

// Sets a field's text as typing does, so that the page sees an input event.
const typeInto = (css, text) =>
  `const el = document.querySelector(${JSON.stringify(css)});
   Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set.call(el, ${JSON.stringify(text)});
   el.dispatchEvent(new Event('input', { bubbles: true }));`;

const clickNav = (name) =>
  `[...document.querySelectorAll('.topbar button')].find((b) => b.textContent.trim() === ${JSON.stringify(name)}).click();`;

const title = (i) => `Reminder number ${i} ${'with a longer title '.repeat(i % 3)}`.trim();
const { home, app } = await startApp({ env: EXTRA_ENV });
try {
  await waitFor(() => app.execute('return !!document.querySelector(".topbar")'), { what: 'the main window' });
  if (!process.env.IVLORA_MEASURE_FIRST_LAUNCH) await passFirstLaunch(app);
  const pad = (n) => String(n).padStart(2, '0');
  for (let i = 0; i < COUNT; i++) {
    const r = await app.invoke('save_reminder', {
      input: {
        title: title(i),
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
  // A small element of its own for the reference figures.
  await app.execute(`const el = document.createElement('div');
    el.id = 'measure-ref';
    el.style.cssText = 'position:fixed;left:0;top:0;font-size:12px;pointer-events:none';
    document.body.append(el);`);
  const reference = () =>
    timedBoth(app, `document.getElementById('measure-ref').textContent = String(performance.now());`, 'return true;');

  // The burst: the first 47 keys of the last long title, 15 ms apart.
  let longest = COUNT - 1;
  while (longest > 0 && title(longest).length < 47) longest--;
  const burst = title(longest).slice(0, 47);
  const burstMatches = Array.from({ length: COUNT }, (_, i) => title(i)).filter((t) =>
    t.toLowerCase().includes(burst.toLowerCase()),
  ).length;
  const SEARCH = 'input[type=search]';
  const TITLE = '.editor-form input.input:not([type])';
  const typed = 'Drink a glass';

  const rows = {
    today: [], switching: [], fromFocus: [], openingToday: [], typing: [], typingShown: [], burst: [], opening: [], titleShown: [], titlePainted: [], refShown: [], refPainted: [],
  };
  for (let run = 0; run < RUNS; run++) {
    const [refShown, refPainted] = await reference();
    rows.refShown.push(refShown);
    rows.refPainted.push(refPainted);

    rows.today.push(await timed(app, clickNav('Today'), `return !!document.querySelector('.screen-today .strip-col');`));
    // Today holds every reminder of the day in its day row.
    await new Promise((r) => setTimeout(r, 1000));
    rows.openingToday.push(
      await timed(app, `document.querySelector('.topbar button[aria-label="New reminder"]').click();`, `return !!document.querySelector('.editor-form');`),
    );
    await app.execute(`document.querySelector('.modal-foot .button:not(.button-primary)').click();`);
    await waitFor(async () => !(await app.execute('return !!document.querySelector(".editor-form")')));
    rows.switching.push(await timed(app, clickNav('Reminders'), `return document.querySelectorAll('${TILES}').length >= 12;`));

    // A user types some moments after arriving, once the list has settled.
    await new Promise((r) => setTimeout(r, 1000));
    const key = run % 2 ? 'Water' : 'Wate';
    const [typedShown, typedPainted] = await timedBoth(
      app,
      typeInto(SEARCH, key),
      `return document.querySelector('${SEARCH}').value === ${JSON.stringify(key)} && ${listed} < ${COUNT};`,
    );
    rows.typingShown.push(typedShown);
    rows.typing.push(typedPainted);
    await app.execute(typeInto(SEARCH, ''));
    await waitFor(() => app.execute(`return ${listed} >= ${COUNT}`));

    // The burst, timed from its last key until the list shows what it matches.
    await new Promise((r) => setTimeout(r, 500));
    rows.burst.push(
      await app.executeAsync(
        `const finish = arguments[arguments.length - 1];
         const text = ${JSON.stringify(burst)};
         const listed = () => ${listed};
         const el = document.querySelector('${SEARCH}');
         const set = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), 'value').set;
         let last = 0;
         const key = (n) => {
           set.call(el, text.slice(0, n));
           el.dispatchEvent(new Event('input', { bubbles: true }));
           if (n < text.length) return setTimeout(() => key(n + 1), 15);
           last = performance.now();
           const check = () => {
             if (listed() !== ${burstMatches}) return setTimeout(check, 0);
             requestAnimationFrame(() => requestAnimationFrame(() => finish(performance.now() - last)));
           };
           check();
         };
         setTimeout(() => key(1), 0);`,
      ),
    );
    await app.execute(typeInto(SEARCH, ''));
    await waitFor(() => app.execute(`return ${listed} >= ${COUNT}`));

    rows.opening.push(
      await timed(app, `document.querySelector('.topbar button[aria-label="New reminder"]').click();`, `return !!document.querySelector('.editor-form');`),
    );
    await new Promise((r) => setTimeout(r, 300));
    for (let n = 1; n <= typed.length; n++) {
      const text = typed.slice(0, n);
      const [shown, painted] = await timedBoth(
        app,
        typeInto(TITLE, text),
        `return document.querySelector('${TITLE}').value === ${JSON.stringify(text)} &&
                document.querySelector('.editor-preview .card-title')?.textContent === ${JSON.stringify(text.trim() || 'Your reminder')};`,
      );
      rows.titleShown.push(shown);
      rows.titlePainted.push(painted);
    }
    await app.execute(`document.querySelector('.modal-foot .button:not(.button-primary)').click();`);
    await waitFor(async () => !(await app.execute('return !!document.querySelector(".editor-form")')));

    await app.execute(clickNav('Focus'));
    await waitFor(() => app.execute('return !!document.querySelector(".focus-screen")'));
    await new Promise((r) => setTimeout(r, 1000));
    rows.fromFocus.push(await timed(app, clickNav('Reminders'), `return document.querySelectorAll('${TILES}').length >= 12;`));
  }
  const fmt = (xs) => `median ${median(xs).toFixed(1)} ms, worst ${Math.max(...xs).toFixed(1)} ms`;
  const line = (label, xs, budget) => console.log(`${label}: ${fmt(xs)} (budget ${budget} ms)`);
  console.log(`${COUNT} reminders, ${RUNS} runs each, ${typed.length} title keys a run${
    Object.keys(EXTRA_ENV).length ? `, with ${process.env.IVLORA_MEASURE_ENV}` : ''}`);
  line('switch to Today, day row painted', rows.today, 150);
  line('switch to Reminders, list painted', rows.switching, 150);
  line('switch from Focus to Reminders, list painted', rows.fromFocus, 150);
  line('keystroke in search shown', rows.typingShown, 50);
  line('keystroke in search reflected', rows.typing, 50);
  line(`last of ${burst.length} keys 15 ms apart in search reflected`, rows.burst, 50);
  line('editor open over Today and painted', rows.openingToday, 100);
  line('editor open over Reminders and painted', rows.opening, 100);
  line('key in the editor title shown', rows.titleShown, 16);
  console.log(`key in the editor title painted: ${fmt(rows.titlePainted)}`);
  console.log(`reference, one element's text changed: shown ${fmt(rows.refShown)}; painted ${fmt(rows.refPainted)}`);
} finally {
  await stopApp(app, home);
}
