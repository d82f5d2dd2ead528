// Measures how soon after its due instant a reminder's card is on screen,
// drawn, with and without a compositing manager, after the program has sat
// quiet as it does between a user's cards. Not a test: run it by hand on a
// quiet machine (scripts/measure.sh BUILD card N runs it on the Release
// build):
//
//   IVLORA_BUILD_DIR=$PWD/build/test xvfb-run -a dbus-run-session -- \
//     node tests/e2e/measure-card.mjs [RUNS] [minimized]
//
// With "minimized" the program starts into the tray ("--minimized"), else
// with its main window open. IVLORA_CARD_QUIET=SECONDS sets the quiet
// before each card (60 by default; 600 for the ten-minute figure).
//
// Each run first takes the reference, then writes a one-time reminder
// straight into the database, due QUIET seconds later, and leaves the
// program alone until then: no command, no page driven, no wake of its
// scheduler (which finds the reminder on its own next pass, as it finds a
// reminder the user saved long before). It watches the notification window
// from the moment it maps: the times from the due instant to the window on
// screen and to its first frame with the card drawn, and how many frames
// lacked the card (a frame of one colour; the desktop asks for less motion,
// so that a card is whole from its first frame rather than fading in).
// Beside each run, the same machine's reference: a bare WebKit page (the
// WebKit package's MiniBrowser) from its start to its first painted frame.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';

import { App, Home, localParts, sleep, sql, waitFor } from './harness.mjs';
import { PROBE, askLessMotion, grab, startDesktop } from './x11/desktop.mjs';

const RUNS = Number(process.argv[2] ?? 5);
const ARGS = process.argv[3] === 'minimized' ? ['--minimized'] : [];
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const TITLE = 'Drink some water';
const QUIET_S = Number(process.env.IVLORA_CARD_QUIET ?? 60);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function watchFrames(home, pid, title, span) {
  const child = spawn(PROBE, ['frames', String(pid), title, String(span)], { env: home.env(), stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  return new Promise((res) => child.on('exit', () => res(out.split('\n').filter(Boolean).map((l) => JSON.parse(l)))));
}

// A bare WebKit page: milliseconds from its start to a frame of more than one
// colour in its window.
async function reference(home) {
  const started = Date.now();
  const page = 'data:text/html,<body style="background:%23f1efea"><h1 style="color:%23704cf0">Reference</h1>';
  const child = spawn(MINIBROWSER, [page], { env: home.env(), stdio: 'ignore' });
  const quiet = { env: home.env(), encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] };
  try {
    const win = await waitFor(
      () => execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid)], quiet).trim().split('\n')[0],
      { interval: 5, what: 'the reference window' },
    );
    return await waitFor(
      () => {
        const img = grab(home, win);
        const first = img.data.readUInt32LE(0);
        for (let i = 0; i < img.data.length; i += 4 * 97) if (img.data.readUInt32LE(i) !== first) return Date.now() - started;
        return false;
      },
      { interval: 5, what: 'the reference page painted' },
    );
  } finally {
    child.kill('SIGTERM');
    await sleep(300);
  }
}

async function measure(compositor) {
  const home = await Home.create({ privateDisplay: true });
  askLessMotion(home);
  const stopDesktop = await startDesktop(home, { compositor });
  const app = await App.start(home, { args: ARGS });
  const rows = [];
  try {
    await waitFor(() => existsSync(home.file('ivlora.db')), { what: 'the database' });
    for (let run = 0; run < RUNS; run++) {
      const ref = await reference(home);
      // Due a whole second at least QUIET_S from now.
      const dueMs = (Math.ceil(Date.now() / 1000) + QUIET_S) * 1000;
      const { date, time } = localParts(dueMs);
      const due = dueMs / 1000;
      sql(home, `INSERT INTO reminders (title, description, recurrence_type, scheduled_date, scheduled_times,
          recurrence_days, enabled, next_fire_at, created_at, updated_at)
        VALUES ('${TITLE}', 'A full glass.', 'once', '${date}', '["${time}"]', '[]', 1, ${due}, ${due - 60}, ${due - 60});`);
      await sleep(dueMs - 1500 - Date.now());
      const frames = await watchFrames(home, app.pid(), 'Ivlora reminder', 800);
      const onScreen = frames[0].at - dueMs;
      const firstDrawn = frames.find((f) => f.share <= 0.9);
      const drawn = firstDrawn ? Math.round(onScreen + firstDrawn.t) : NaN;
      const empty = frames.filter((f) => f.share > 0.9).length;
      rows.push({ onScreen, drawn, empty, ref });
      console.log(
        `${compositor ? 'compositor' : 'no compositor'} run ${run + 1} after ${QUIET_S} s quiet: due -> on screen ${onScreen} ms, ` +
          `-> card drawn ${drawn} ms (${empty} empty frames of ${frames.length}); reference ${ref} ms`,
      );
      await app.switchTo('notify.html');
      await app.execute(`document.querySelector('.card-primary')?.click();`);
      await waitFor(async () => (await app.invoke('notify_current')).ok.items.length === 0, { what: 'the card to go' });
      await sleep(600);
    }
  } finally {
    await app.stop();
    await stopDesktop();
    home.remove();
  }
  console.log(
    `card ${compositor ? 'under a compositing manager' : 'without a compositing manager'}, after ${QUIET_S} s quiet: ` +
      `median due -> on screen ${median(rows.map((r) => r.onScreen))} ms, ` +
      `-> card drawn ${median(rows.map((r) => r.drawn))} ms over ${RUNS} runs, ` +
      `${rows.reduce((n, r) => n + r.empty, 0)} empty frames; median reference ${median(rows.map((r) => r.ref))} ms`,
  );
}

await measure(false);
await measure(true);
