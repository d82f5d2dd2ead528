// Measures the start-up time to a painted main window and the memory (PSS)
// of the whole process tree with the main window open and closed. Started
// through WebDriver, so the start-up time includes the automation handshake
// (about a second); the program alone paints in about a third of that. Not
// a test: run it by hand under an X server, e.g.
//   IVLORA_BUILD_DIR=build/release xvfb-run -a node tests/e2e/measure.mjs
import { readFileSync, readdirSync } from 'node:fs';

import { App, Home, sleep, waitFor } from './harness.mjs';

const ticks = 100; // USER_HZ on Linux
const bootMs = Number(/btime (\d+)/.exec(readFileSync('/proc/stat', 'utf8'))[1]) * 1000;

function startedAtMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return bootMs + (Number(fields[19]) * 1000) / ticks;
}

function tree(pid) {
  const parent = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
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

function pssKiB(pid) {
  let total = 0;
  const parts = [];
  for (const p of tree(pid)) {
    try {
      const kb = Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))[1]);
      const comm = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      parts.push(`${comm} ${(kb / 1024).toFixed(1)}`);
      total += kb;
    } catch {
      // gone
    }
  }
  return { total, parts };
}

function loaded(pid, pattern) {
  const hits = new Set();
  for (const p of tree(pid)) {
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

function switches(pid) {
  const s = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/voluntary_ctxt_switches:\s+(\d+)/.exec(s)[1]);
}

async function startOnce(home, args = []) {
  const app = await App.start(home, { args });
  const pid = app.pid();
  // The moment the page has content and two frames went by after it: an
  // upper bound of the first paint (the page may have painted before this
  // script could run).
  const paint = await app.executeAsync(`const done = arguments[0];
    const check = () => {
      const root = document.getElementById('root');
      if (root && root.childElementCount) {
        requestAnimationFrame(() => requestAnimationFrame(() => done(performance.timeOrigin + performance.now())));
      } else {
        setTimeout(check, 5);
      }
    };
    check();`);
  return { app, pid, ms: paint - startedAtMs(pid) };
}

const home = await Home.create();
const first = await startOnce(home);
console.log(`first start (new database): ${first.ms.toFixed(0)} ms to a painted main window (with the automation handshake)`);
await first.app.stop();
const times = [];
let run;
for (let i = 0; i < 3; i++) {
  run = await startOnce(home);
  times.push(run.ms);
  if (i < 2) await run.app.stop();
}
console.log(`later starts: ${times.map((t) => t.toFixed(0)).join(', ')} ms`);

await sleep(3000);
let m = pssKiB(run.pid);
console.log(`GStreamer libraries loaded: ${loaded(run.pid, /gst/)}`);
console.log(`PSS, main window open: ${(m.total / 1024).toFixed(1)} MiB (${m.parts.join(', ')})`);
await run.app.invoke('hide_main');
await run.app.switchTo('notify.html');
await waitFor(async () => !(await run.app.windows()).some((w) => w.url.endsWith('/index.html')));
await sleep(5000);
m = pssKiB(run.pid);
console.log(`PSS, main window closed: ${(m.total / 1024).toFixed(1)} MiB (${m.parts.join(', ')})`);
console.log(`GStreamer libraries loaded: ${loaded(run.pid, /gst/)}`);

const before = switches(run.pid);
await sleep(10000);
console.log(`GUI thread wake-ups in 10 s at idle: ${switches(run.pid) - before}`);
await run.app.stop();
home.remove();
