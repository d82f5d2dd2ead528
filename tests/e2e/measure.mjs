// Measures the program as a user meets it. Not a test: scripts/measure.sh
// builds its X11 helper and runs this under a private X server.
//
// Start-up and reopening count until the window's first frame with content
// (12 or more colours across its rows), not its first change of colour: an
// empty canvas in the theme's colour is no content.
//
// Full run, on a fresh home:
//   1. start to the main window's content (first start, new database);
//   2. memory with every window loaded (main shown, notification and timer
//      pages loaded hidden), then a quiet minute;
//   3. the main window closed as a window manager closes it (the first close
//      brings the close-hint card, which chimes and goes by itself; once it
//      is gone the small windows' pages move to a fresh web process), memory
//      after it settled, then a quiet minute in the tray;
//   4. a test card shown and dismissed from the tray menu, memory after it;
//      the main window opened again from the tray, until its content shows,
//      and closed again;
//   5. a focus phase started from the tray menu, then a minute of it;
//   6. a second start on the same home into the tray ("--minimized"): memory
//      and a quiet minute with no window or card ever shown.
// Startup mode: only the start-up time, over several later starts.
// Reopen mode: only the main window opened from the tray after a close (once
// the close-hint card has gone and the web process was renewed), over
// several closes.
// Main mode: only the quiet minute with the main window open on Today.
// Memory mode: only the memory with every window loaded, over several starts
// (VERBOSE=1 adds the largest mappings, by process and over the whole tree).
//
// Memory is reported three ways: the kernel's PSS (sum of smaps_rollup over
// the program and all its descendants), which shrinks when other processes
// on the machine map the same libraries; the tree's own resident pages
// (distinct physical pages of the tree, from pagemap), which does not; and
// the processes' RSS added up, which counts a page every process of the
// tree maps once for each. On a machine shared with other runs of the
// program PSS comes out far too low (their processes share our pages), so
// a fourth figure gives the PSS the tree would have alone with its X
// server: each page shared only among the tree and the private X server.
// That is the figure to hold against the memory budget.
// Idle cost: voluntary + involuntary context switches of every thread of
// every process of the tree, and their CPU time (utime + stime, and the
// scheduler's exact run time), over the window, scaled to a minute.
import { execFileSync, spawn } from 'node:child_process';
import { closeSync, openSync, readFileSync, readSync, readdirSync } from 'node:fs';

import { BINARY, Home, launch, procStat, sleep, trayClick, waitFor } from './harness.mjs';

const HELPER = process.env.IVLORA_X11_HELPER;
const MODE = process.env.IVLORA_MEASURE_MODE ?? 'full';
const COUNT = Number(process.env.IVLORA_MEASURE_COUNT ?? 10);
const IDLE_S = Number(process.env.IDLE_SECONDS ?? 60);
const SETTLE_S = Number(process.env.SETTLE_SECONDS ?? 10);
const VERBOSE = !!process.env.VERBOSE;
// Focus mode only: run a compositing manager on the display meanwhile.
const COMPOSITOR = !!process.env.IVLORA_MEASURE_COMPOSITOR;
// Extra environment for the program, "NAME=VALUE NAME=VALUE", to compare
// settings without a rebuild.
const EXTRA_ENV = Object.fromEntries(
  (process.env.IVLORA_MEASURE_ENV ?? '')
    .split(/\s+/)
    .filter(Boolean)
    .map((kv) => [kv.slice(0, kv.indexOf('=')), kv.slice(kv.indexOf('=') + 1)]),
);
// Start-up mode only: fill the database before the later starts with this
// many reminders and a year of their history ("500"), or leave it as seeded.
const FILL = Number(process.env.IVLORA_MEASURE_FILL ?? 0);
const TITLE = 'Ivlora';
const TICK_MS = 10; // USER_HZ 100
const PAGE = 4096;

if (!HELPER) {
  console.error('run this through scripts/measure.sh');
  process.exit(2);
}

// ---- the process tree ----

function tree(pid) {
  const parent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      parent.set(Number(name), Number(procStat(name)[1]));
    } catch {
      // gone
    }
  }
  const out = [pid];
  for (let i = 0; i < out.length; i++) {
    for (const [p, pp] of parent) if (pp === out[i]) out.push(p);
  }
  return out;
}

function comm(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

// ---- memory ----

function residentRanges(pid) {
  const out = [];
  let cur = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const m = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (m) {
      cur = { start: parseInt(m[1], 16), end: parseInt(m[2], 16), name: m[3] || '[anon]', rss: 0, pss: 0 };
      out.push(cur);
    } else if (cur && line.startsWith('Rss:')) {
      cur.rss = Number(line.split(/\s+/)[1]);
    } else if (cur && line.startsWith('Pss:')) {
      cur.pss = Number(line.split(/\s+/)[1]);
    }
  }
  return out;
}

// The physical page numbers a process maps (root sees them in pagemap);
// `names`, when given, gets the mapping's name for each of them.
function framesOf(pid, ranges, names = null) {
  const frames = [];
  const fd = openSync(`/proc/${pid}/pagemap`, 'r');
  const chunk = Buffer.alloc(8 * 65536);
  try {
    for (const r of ranges) {
      if (r.rss === 0) continue;
      for (let page = r.start / PAGE; page < r.end / PAGE; ) {
        const n = Math.min(65536, r.end / PAGE - page);
        const got = readSync(fd, chunk, 0, n * 8, page * 8);
        for (let i = 0; i + 8 <= got; i += 8) {
          const hi = chunk.readUInt32LE(i + 4);
          if (hi & 0x80000000) {
            frames.push((hi & 0x7fffff) * 2 ** 32 + chunk.readUInt32LE(i));
            names?.push(r.name);
          }
        }
        page += n;
      }
    }
  } finally {
    closeSync(fd);
  }
  return frames;
}

function shortName(name) {
  if (name.startsWith('/')) return name.slice(name.lastIndexOf('/') + 1);
  return name;
}

// The physical pages of this run's own X server (xvfb-run started it beside
// this script), with the number of times it maps each.
function xServerFrames() {
  const out = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (Number(procStat(name)[1]) !== process.ppid || comm(name) !== 'Xvfb') continue;
      for (const f of framesOf(name, residentRanges(name))) out.set(f, (out.get(f) ?? 0) + 1);
    } catch {
      // gone
    }
  }
  return out;
}

function memory(root) {
  const procs = [];
  const count = new Map();
  for (const pid of tree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const pss = Number(/Pss:\s+(\d+)/.exec(rollup)[1]);
      const rss = Number(/Rss:\s+(\d+)/.exec(rollup)[1]);
      const ranges = residentRanges(pid);
      const names = [];
      const frames = framesOf(pid, ranges, names);
      for (const f of frames) count.set(f, (count.get(f) ?? 0) + 1);
      procs.push({ pid, comm: comm(pid), pss, rss, ranges, frames, names });
    } catch {
      // gone
    }
  }
  let pss = 0;
  let rss = 0;
  for (const p of procs) {
    pss += p.pss;
    rss += p.rss;
    let own = 0;
    for (const f of p.frames) own += 1 / count.get(f);
    p.own = (own * PAGE) / 1024;
  }
  const x = xServerFrames();
  let alone = 0;
  for (const [f, n] of count) alone += n / (n + (x.get(f) ?? 0));
  // The same figure split by mapping over the whole tree: a page that
  // several processes map counts once, shared among their mappings.
  const byMapping = new Map();
  for (const p of procs) {
    p.frames.forEach((f, i) => {
      const name = shortName(p.names[i]);
      const share = 1 / (count.get(f) + (x.get(f) ?? 0));
      byMapping.set(name, (byMapping.get(name) ?? 0) + (share * PAGE) / 1024);
    });
  }
  return { pss, rss, own: (count.size * PAGE) / 1024, alone: (alone * PAGE) / 1024, procs, byMapping };
}

const mib = (kib) => (kib / 1024).toFixed(1);

function libraries(root, pattern) {
  const hits = new Set();
  for (const p of tree(root)) {
    try {
      for (const line of readFileSync(`/proc/${p}/maps`, 'utf8').split('\n')) {
        const m = line.match(/\/([^/]+\.so[^/]*)$/);
        if (m && pattern.test(m[1])) hits.add(m[1]);
      }
    } catch {
      // gone
    }
  }
  return hits.size;
}

const results = [];

function reportMemory(label, root) {
  const m = memory(root);
  const parts = m.procs.map((p) => `${p.comm} ${mib(p.pss)}/${mib(p.own)}`).join(', ');
  console.log(
    `memory, ${label}: PSS ${mib(m.pss)} MiB, alone with its X server ${mib(m.alone)} MiB, ` +
      `own pages ${mib(m.own)} MiB, RSS summed ${mib(m.rss)} MiB ` +
      `(per process PSS/own: ${parts}); ` +
      `GStreamer libraries: ${libraries(root, /^libgst/)}`,
  );
  results.push({ label: `memory, ${label}`, pss: m.pss, alone: m.alone, own: m.own, rss: m.rss });
  if (VERBOSE) {
    for (const p of m.procs) {
      const by = new Map();
      for (const r of p.ranges) {
        const n = shortName(r.name);
        by.set(n, (by.get(n) ?? 0) + r.pss);
      }
      const top = [...by].sort((a, b) => b[1] - a[1]).slice(0, 12);
      console.log(`  ${p.comm}: ${top.map(([n, kb]) => `${n} ${mib(kb)}`).join(', ')}`);
    }
    const top = [...m.byMapping].sort((a, b) => b[1] - a[1]).slice(0, 16);
    console.log(`  whole tree, alone with its X server: ${top.map(([n, kb]) => `${n} ${mib(kb)}`).join(', ')}`);
  }
  return m;
}

// ---- idle cost ----

function threadCounters(root) {
  const out = new Map();
  for (const pid of tree(root)) {
    let tids;
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tids) {
      try {
        const st = readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8');
        const vol = Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(st)[1]);
        const inv = Number(/^nonvoluntary_ctxt_switches:\s+(\d+)/m.exec(st)[1]);
        const [runNs] = readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ');
        const name = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim();
        out.set(`${pid}/${tid}`, { proc: comm(pid), name, switches: vol + inv, runNs: Number(runNs) });
      } catch {
        // gone
      }
    }
  }
  return out;
}

function processTicks(root) {
  const out = new Map();
  for (const pid of tree(root)) {
    try {
      const f = procStat(pid);
      out.set(pid, Number(f[11]) + Number(f[12]));
    } catch {
      // gone
    }
  }
  return out;
}

// Samples every second, so that a thread that ends inside the window still
// counts up to its last sample; a thread born inside it counts from zero.
async function sampleIdle(root, seconds) {
  const first = threadCounters(root);
  const last = new Map(first);
  const ticks0 = processTicks(root);
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    await sleep(Math.min(1000, end - Date.now()));
    for (const [k, v] of threadCounters(root)) last.set(k, v);
  }
  const ticks1 = processTicks(root);
  const scale = 60 / seconds;
  let switches = 0;
  let runNs = 0;
  const byThread = new Map();
  for (const [k, v] of last) {
    const f = first.get(k) ?? { switches: 0, runNs: 0 };
    const ds = v.switches - f.switches;
    const dr = v.runNs - f.runNs;
    switches += ds;
    runNs += dr;
    const name = `${v.proc}:${v.name}`;
    const t = byThread.get(name) ?? [0, 0];
    byThread.set(name, [t[0] + ds, t[1] + dr]);
  }
  let ticks = 0;
  for (const [pid, t] of ticks1) ticks += t - (ticks0.get(pid) ?? 0);
  const busiest = [...byThread]
    .filter(([, [n]]) => n > 0)
    .sort((a, b) => b[1][0] - a[1][0])
    .slice(0, 8)
    .map(([n, [c, ns]]) => `${n} ${Math.round(c * scale)} (${(ns * 1e-6 * scale).toFixed(1)} ms)`)
    .join(', ');
  return {
    switches: Math.round(switches * scale),
    cpuMs: runNs * 1e-6 * scale,
    tickMs: Math.round(ticks * TICK_MS * scale),
    busiest: busiest || 'none',
  };
}

const idleText = (m) => `${m.switches} context switches/min, CPU ${m.cpuMs.toFixed(1)} ms/min`;

async function idleCost(label, root, seconds = IDLE_S) {
  if (seconds <= 0) return;
  const m = await sampleIdle(root, seconds);
  console.log(
    `idle, ${label}: ${idleText(m)} (utime+stime ${m.tickMs} ms/min) over ${seconds} s; ` +
      `by thread, switches (CPU) a minute: ${m.busiest}`,
  );
  results.push({ label: `idle, ${label}`, switches: m.switches, cpuMs: m.cpuMs });
}

// ---- the reference: a bare WebKit page ----
//
// Beside each figure of the program, the same figure of a bare WebKit page
// (scripts/measure.sh builds it) with the web settings the program uses,
// measured in the same run: timings on a shared machine move by more than
// most changes do, and WebKit's own share sets the floor.
const REFERENCE = process.env.IVLORA_REFERENCE;
const REFERENCE_TITLE = 'Ivlora reference';
const references = [];

// Start to the bare page's content in its window, and to the end of its
// load (which comes before the paint).
function referenceStart(home) {
  const [painted, loaded] = x11(['firstpaint', REFERENCE_TITLE, '--load', '--', REFERENCE, 'page'], home.env())
    .split(' ')
    .map(Number);
  return { painted, loaded: loaded ?? NaN };
}

// The idle cost of the bare page: "page" sits still in a main-window-sized
// window, "tick" writes a countdown once a second into a widget-sized one.
async function referenceIdle(label, home, kind, seconds = IDLE_S) {
  if (seconds <= 0 || !REFERENCE) return;
  const ref = spawn(REFERENCE, [kind], { env: home.env(), stdio: 'ignore' });
  const ended = new Promise((res) => ref.on('exit', res));
  try {
    await waitFor(() => tree(ref.pid).length >= 3, { timeout: 20000, what: 'the reference page' });
    await sleep(SETTLE_S * 1000);
    const m = await sampleIdle(ref.pid, seconds);
    console.log(
      `idle, reference for ${label} (a bare WebKit page${kind === 'tick' ? ' counting down once a second' : ''}): ` +
        `${idleText(m)}; by thread, switches (CPU) a minute: ${m.busiest}`,
    );
    references.push({ label, switches: m.switches, cpuMs: m.cpuMs });
  } finally {
    ref.kill('SIGTERM');
    await Promise.race([ended, sleep(5000)]);
  }
}

const referenceSummary = () => {
  if (references.length === 0) return '';
  return `; reference (a bare WebKit page, same runs): median ${median(references.map((r) => r.switches))} context switches/min, ` +
    `CPU ${median(references.map((r) => r.cpuMs)).toFixed(1)} ms/min`;
};

// ---- driving the program ----

function x11(args, env) {
  return execFileSync(HELPER, args, { env, encoding: 'utf8' }).trim();
}

// Milliseconds from `act` (which may answer a launched run) to the main
// window's first frame with content.
async function untilContent(home, act) {
  const watcher = spawn(HELPER, ['paint', TITLE, '30000'], { env: home.env(), stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  watcher.stdout.on('data', (d) => (out += d));
  const watched = new Promise((res) => watcher.on('exit', (code) => res(code)));
  const t0 = performance.timeOrigin + performance.now();
  const run = act();
  const code = await watched;
  if (code !== 0) throw new Error(`the main window never showed its content${run ? `: ${run.stderr}` : ''}`);
  return { run, ms: Number(out.trim()) - t0 };
}

const startPainted = (home, args = []) => untilContent(home, () => launch(home, args, { env: EXTRA_ENV }));

// Closes the main window as a window manager does (as Ctrl+W does from the
// page), waits until the close-hint card has gone and the small windows'
// pages moved to a fresh web process (10 s after the close), then opens the
// window from the tray: milliseconds from the click to its content.
async function reopen(home) {
  x11(['close', TITLE], home.env());
  await waitFor(() => !x11Has(home), { what: 'the main window to close' });
  await sleep(12000 + SETTLE_S * 1000);
  const { ms } = await untilContent(home, () => trayClick(home, 'Open Ivlora'));
  return ms;
}

async function waitTreeSettled(root) {
  // The web and network processes are up; the caller then lets them settle.
  await waitFor(() => tree(root).length >= 3, { timeout: 20000, what: 'the web processes' });
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function quit(home, run) {
  try {
    trayClick(home, 'Quit Ivlora');
    await Promise.race([run.done, sleep(5000)]);
  } catch {
    // fall through to the signal
  }
  await run.stop();
}

// A heavy user's database: `count` reminders (daily ones at one or two
// times, weekly ones, intervals, a few one-offs) and a year of history of
// the daily ones, one row a day each, mostly done. Written with the sqlite3
// tool into the database the first start created.
function fillDatabase(home, count) {
  const now = Math.floor(Date.now() / 1000);
  const day = 86400;
  const sql = `
    BEGIN;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
    INSERT INTO reminders (title, description, category_id, recurrence_type, scheduled_date, scheduled_times,
                           recurrence_days, interval_minutes, window_start, window_end, enabled, created_at, updated_at)
    SELECT 'Reminder number ' || i || ' with a longer title to draw', '', 1 + i % 7,
           CASE i % 10 WHEN 0 THEN 'weekly' WHEN 1 THEN 'interval' WHEN 2 THEN 'once' ELSE 'daily' END,
           CASE i % 10 WHEN 2 THEN date('now', '+' || (i % 30) || ' days') END,
           CASE i % 10 WHEN 1 THEN '[]' WHEN 3 THEN '["09:' || printf('%02d', i % 60) || '","15:30"]'
                ELSE '["' || printf('%02d', 7 + i % 14) || ':' || printf('%02d', i % 60) || '"]' END,
           CASE i % 10 WHEN 0 THEN '[0,2,4]' ELSE '[]' END,
           CASE i % 10 WHEN 1 THEN 30 + 15 * (i % 8) END,
           CASE i % 10 WHEN 1 THEN '09:00' END, CASE i % 10 WHEN 1 THEN '18:00' END,
           1, ${now - 366 * day}, ${now - 366 * day}
    FROM n;
    WITH RECURSIVE d(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM d WHERE k < 365)
    INSERT INTO reminder_history (reminder_id, category_id, title, scheduled_at, displayed_at, acted_at, status)
    SELECT r.id, r.category_id, r.title, ${now} - d.k * ${day} + (r.id % 600) * 60, NULL, NULL,
           CASE (r.id + d.k) % 9 WHEN 0 THEN 'missed' WHEN 1 THEN 'dismissed' WHEN 2 THEN 'snoozed' ELSE 'done' END
    FROM reminders r, d WHERE r.recurrence_type = 'daily';
    COMMIT;`;
  execFileSync('sqlite3', [home.file('ivlora.db')], { input: sql });
  const rows = execFileSync('sqlite3', [home.file('ivlora.db'), 'SELECT count(*) FROM reminders; SELECT count(*) FROM reminder_history;'], {
    encoding: 'utf8',
  });
  console.log(`database filled: ${rows.trim().split('\n').join(' reminders, ')} history rows`);
}

const spread = (xs) =>
  `median ${median(xs).toFixed(0)} ms (min ${Math.min(...xs).toFixed(0)}, ` +
  `max ${Math.max(...xs).toFixed(0)}) over ${xs.length}: ${xs.map((t) => t.toFixed(0)).join(' ')}`;

async function startupOnly() {
  const home = await Home.create();
  try {
    const first = await startPainted(home);
    console.log(`start-up, first start (new database): ${first.ms.toFixed(0)} ms to the main window's content`);
    await first.run.stop();
    if (FILL > 0) fillDatabase(home, FILL);
    const times = [];
    const refs = [];
    for (let i = 0; i < COUNT; i++) {
      const ms = Number(x11(['firstpaint', TITLE, '--', BINARY], home.env(EXTRA_ENV)));
      times.push(ms);
      if (REFERENCE) refs.push(referenceStart(home));
    }
    console.log(`start-up, later starts, to the main window's content: ${spread(times)}`);
    if (refs.length) {
      console.log(`start-up, reference (a bare WebKit page, after each start), loaded: ${spread(refs.map((r) => r.loaded))}`);
      console.log(`start-up, reference, content painted: ${spread(refs.map((r) => r.painted))}`);
    }
  } finally {
    home.remove();
  }
}

async function full() {
  const home = await Home.create();
  try {
    const { run, ms } = await startPainted(home);
    console.log(`start-up, first start (new database): ${ms.toFixed(0)} ms to the main window's content`);
    if (REFERENCE) {
      const ref = referenceStart(home);
      console.log(
        `start-up, reference (a bare WebKit page): loaded at ${ref.loaded.toFixed(0)} ms, ` +
          `content painted at ${ref.painted.toFixed(0)} ms`,
      );
    }
    const pid = run.pid;
    await waitTreeSettled(pid);
    await sleep(SETTLE_S * 1000);
    reportMemory('all windows loaded', pid);
    await idleCost('main window open', pid);
    await referenceIdle('main window open', home, 'page');

    x11(['close', TITLE], home.env());
    await waitFor(() => !x11Has(home), { what: 'the main window to close' });
    // The close-hint card comes, chimes and is acted on after 6 s; about 10 s
    // after the close the small windows' pages move to a fresh web process.
    await sleep(12000 + SETTLE_S * 1000);
    reportMemory('main window closed (after the close-hint card)', pid);
    await idleCost('tray', pid);

    trayClick(home, 'Show Test Notification');
    await sleep(3000);
    trayClick(home, 'Dismiss Current Reminder');
    await sleep(SETTLE_S * 1000);
    reportMemory('tray, after a test card was shown and dismissed', pid);

    // The window closed at step 3 is long gone: open it from the tray.
    const { ms: reopened } = await untilContent(home, () => trayClick(home, 'Open Ivlora'));
    console.log(`reopen from the tray: ${reopened.toFixed(0)} ms to the main window's content`);
    results.push({ label: 'reopen', ms: reopened });
    x11(['close', TITLE], home.env());
    await waitFor(() => !x11Has(home), { what: 'the main window to close' });
    await sleep(12000 + SETTLE_S * 1000);

    trayClick(home, 'Start a Focus Session');
    await sleep(2000);
    await idleCost('focus phase running (timer widget shown)', pid);
    await referenceIdle('focus phase running', home, 'tick');
    await quit(home, run);

    // The same home again, started into the tray: no main window and no card
    // since start, so no sound either.
    const again = launch(home, ['--minimized'], { env: EXTRA_ENV });
    await waitTreeSettled(again.pid);
    await sleep(SETTLE_S * 1000);
    reportMemory('started into the tray, no window or card ever shown', again.pid);
    await idleCost('started into the tray', again.pid);
    await quit(home, again);
  } finally {
    home.remove();
  }
}

function x11Has(home) {
  try {
    x11(['shown', TITLE], home.env());
    return true;
  } catch {
    return false;
  }
}

// Focus mode: only the cost of a running focus phase with the timer widget
// shown, started into the tray, over several runs.
async function focusOnly() {
  const home = await Home.create();
  // A compositing manager without effects, as most desktops run one: the
  // widget's window is then see-through and shows whole frames of its page.
  const compositor = COMPOSITOR ? spawn('xcompmgr', ['-n'], { env: home.env(), stdio: 'ignore' }) : null;
  if (compositor) await sleep(1000);
  try {
    for (let i = 0; i < COUNT; i++) {
      const run = launch(home, ['--minimized'], { env: EXTRA_ENV });
      await waitTreeSettled(run.pid);
      await sleep(SETTLE_S * 1000);
      trayClick(home, 'Start a Focus Session');
      await sleep(2000);
      reportMemory(`focus phase running (timer widget shown), run ${i + 1}`, run.pid);
      await idleCost(`focus phase running (timer widget shown), run ${i + 1}`, run.pid);
      await quit(home, run);
      await referenceIdle(`run ${i + 1}`, home, 'tick');
    }
    const idle = results.filter((r) => r.switches !== undefined);
    const s = idle.map((r) => r.switches);
    const c = idle.map((r) => r.cpuMs);
    const pss = results.filter((r) => r.pss !== undefined).map((r) => r.pss);
    console.log(
      `focus phase running${compositor ? ' (compositing manager)' : ''}: median ${median(s)} context switches/min, ` +
        `CPU ${median(c).toFixed(1)} ms/min, PSS ${mib(median(pss))} MiB over ${idle.length} runs${referenceSummary()}`,
    );
  } finally {
    compositor?.kill('SIGTERM');
    home.remove();
  }
}

// Main mode: only the main window open on Today, the small windows' pages
// loaded hidden, as a user leaves it on screen, over several runs.
async function mainOnly() {
  const home = await Home.create();
  try {
    for (let i = 0; i < COUNT; i++) {
      const { run } = await startPainted(home);
      await waitTreeSettled(run.pid);
      await sleep(SETTLE_S * 1000);
      await idleCost(`main window open on Today, run ${i + 1}`, run.pid);
      await quit(home, run);
      await referenceIdle(`run ${i + 1}`, home, 'page');
    }
    const idle = results.filter((r) => r.switches !== undefined);
    console.log(
      `main window open on Today: median ${median(idle.map((r) => r.switches))} context switches/min, ` +
        `CPU ${median(idle.map((r) => r.cpuMs)).toFixed(1)} ms/min over ${idle.length} runs${referenceSummary()}`,
    );
  } finally {
    home.remove();
  }
}

// Memory mode: only the memory with every window loaded (main shown, the
// small windows' pages loaded hidden), over several starts on one home; after
// each, the bare WebKit page's memory in the same way.
async function memoryOnly() {
  const home = await Home.create();
  const refs = [];
  try {
    for (let i = 0; i < COUNT; i++) {
      const { run } = await startPainted(home);
      await waitTreeSettled(run.pid);
      await sleep(SETTLE_S * 1000);
      reportMemory(`all windows loaded, run ${i + 1}`, run.pid);
      await quit(home, run);
      if (REFERENCE) refs.push(await referenceMemory(home, i + 1));
    }
    const mem = results.filter((r) => r.alone !== undefined && !r.reference);
    const line = (ms) =>
      `median alone with its X server ${mib(median(ms.map((r) => r.alone)))} MiB, ` +
      `PSS ${mib(median(ms.map((r) => r.pss)))} MiB, own pages ${mib(median(ms.map((r) => r.own)))} MiB ` +
      `over ${ms.length} runs`;
    console.log(`all windows loaded: ${line(mem)}`);
    if (refs.length) console.log(`reference (a bare WebKit page, same runs): ${line(refs)}`);
  } finally {
    home.remove();
  }
}

// The bare page's memory, settled as the program's is.
async function referenceMemory(home, n) {
  const ref = spawn(REFERENCE, ['page'], { env: home.env(), stdio: 'ignore' });
  const ended = new Promise((res) => ref.on('exit', res));
  try {
    await waitFor(() => tree(ref.pid).length >= 3, { timeout: 20000, what: 'the reference page' });
    await sleep(SETTLE_S * 1000);
    const m = reportMemory(`reference (a bare WebKit page), run ${n}`, ref.pid);
    results.at(-1).reference = true;
    return m;
  } finally {
    ref.kill('SIGTERM');
    await Promise.race([ended, sleep(5000)]);
  }
}

// Reopen mode: the main window closed and opened again from the tray, over
// several closes of one running program; after them, the bare page's start
// in the same run.
async function reopenOnly() {
  const home = await Home.create();
  try {
    const { run } = await startPainted(home);
    await waitTreeSettled(run.pid);
    await sleep(SETTLE_S * 1000);
    const times = [];
    for (let i = 0; i < COUNT; i++) times.push(await reopen(home));
    await quit(home, run);
    console.log(`reopen from the tray, to the main window's content: ${spread(times)}`);
    if (REFERENCE) {
      const refs = Array.from({ length: Math.min(COUNT, 5) }, () => referenceStart(home));
      console.log(`reference (a bare WebKit page from its start), loaded: ${spread(refs.map((r) => r.loaded))}`);
    }
  } finally {
    home.remove();
  }
}

if (MODE === 'startup') await startupOnly();
else if (MODE === 'reopen') await reopenOnly();
else if (MODE === 'memory') await memoryOnly();
else if (MODE === 'focus') await focusOnly();
else if (MODE === 'main') await mainOnly();
else await full();
console.log(JSON.stringify(results));
