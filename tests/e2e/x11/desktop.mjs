// The X side of the end-to-end tests: the window probe (built next to the
// program), and a desktop around the program on a test's own X server: a
// window manager and, when asked, a compositing manager.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { App, BUILD, Home, sleep, startWatcher, waitFor } from '../harness.mjs';
import { readPam } from './pixels.mjs';

export const PROBE = join(BUILD, 'x11-probe');

export function installed(program) {
  try {
    execFileSync('sh', ['-c', 'command -v "$1"', 'sh', program], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// Why the desktop tests cannot run here, or false when they can.
export function missingDesktop() {
  if (!existsSync(PROBE)) return `${PROBE} is not built`;
  for (const p of ['openbox', 'xcompmgr', 'xdotool']) if (!installed(p)) return `${p} is not installed`;
  return false;
}

export function probe(home, ...args) {
  return execFileSync(PROBE, args, { env: home.env(), encoding: 'utf8' }).trim();
}

export function xdotool(home, ...args) {
  return execFileSync('xdotool', args, { env: home.env(), encoding: 'utf8' }).trim();
}

// The program's top-level X window titled `title`.
export function findWindow(home, pid, title) {
  return waitFor(() => probe(home, 'find', String(pid), title).split('\n').filter(Boolean)[0], {
    what: `the X window "${title}"`,
  });
}

export function windowInfo(home, id) {
  return JSON.parse(probe(home, 'info', id));
}

// The window's own pixels: { width, height, data } in RGBA.
export function grab(home, id) {
  const file = join(home.root, `grab-${id}.pam`);
  probe(home, 'grab', id, file);
  return readPam(file);
}

// Starts `program` on the home's display and waits until `ready()` holds.
// Openbox has been seen, once in many runs on a busy machine, never to take
// the screen: a program that ended or did not get there within `patience`
// ms is started afresh, and what it printed goes into the error at the end.
export async function startHelper(home, program, args, ready, what, { tries = 3, patience = 15000 } = {}) {
  let said = '';
  for (let attempt = 1; attempt <= tries; attempt++) {
    const proc = spawn(program, args, { env: home.env(), stdio: ['ignore', 'ignore', 'pipe'] });
    proc.stderr.on('data', (d) => (said += d));
    const ended = () => proc.exitCode !== null || proc.signalCode !== null;
    let why;
    try {
      await waitFor(
        () => {
          if (ended()) return 'ended';
          try {
            return ready();
          } catch {
            return false;
          }
        },
        { what, timeout: patience },
      );
      if (!ended()) return proc;
      why = `${program} ended before ${what} was there`;
    } catch (e) {
      proc.kill('SIGKILL');
      why = e.message;
    }
    if (attempt === tries) throw new Error(`${why}${said ? `; ${program} said: ${said.trim()}` : ''}`);
  }
}

// A window manager (openbox), and with `compositor` a compositing manager
// (xcompmgr without effects), on the home's own display. Answers a stop().
export async function startDesktop(home, { compositor = false } = {}) {
  const procs = [];
  const stop = async () => {
    for (const p of procs) if (p.exitCode === null && p.signalCode === null) p.kill('SIGTERM');
    await sleep(100);
  };
  try {
    procs.push(await startHelper(home, 'openbox', ['--sm-disable'], () => probe(home, 'wm') === 'yes', 'the window manager'));
    if (compositor) {
      procs.push(
        await startHelper(home, 'xcompmgr', ['-n'], () => probe(home, 'composited') === 'yes', 'the compositing manager'),
      );
    }
  } catch (e) {
    await stop();
    throw e;
  }
  return stop;
}

// The desktop asks for less motion: a card is then whole from its first
// frame rather than fading in.
export function askLessMotion(home) {
  mkdirSync(join(home.configHome, 'gtk-3.0'), { recursive: true });
  writeFileSync(join(home.configHome, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-enable-animations=false\n');
}

// The program on its own X server with a window manager and, when asked, a
// compositing manager; `prepare` readies its home before it starts; with
// `tray` a stand-in tray host takes its icon (`watcher`).
export async function startOnDesktop({ compositor, prepare = async () => {}, tray = false }) {
  const home = await Home.create({ privateDisplay: true });
  let stopDesktop = async () => {};
  let watcher = null;
  try {
    await prepare(home);
    stopDesktop = await startDesktop(home, { compositor });
    if (tray) watcher = await startWatcher(home);
    const app = await App.start(home);
    return {
      home,
      app,
      watcher,
      async stop() {
        watcher?.stop();
        await app.stop();
        await stopDesktop();
        home.remove();
      },
    };
  } catch (e) {
    watcher?.stop();
    await stopDesktop();
    home.remove();
    throw e;
  }
}
