// Wayland sessions around the program: GNOME's compositor nested in the
// test's own X server (with Xwayland, as GNOME starts it), and a wlroots
// compositor on no screen at all (without Xwayland), with a test user to
// run it as where the tests run as root; and the pictures both show.
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, copyFileSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { App, BINARY, Home, sleep, waitFor } from '../harness.mjs';

export function installed(program) {
  try {
    execFileSync('sh', ['-c', 'command -v "$1"', 'sh', program], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

// Why these tests cannot run here, or false when they can.
export function missing(...programs) {
  for (const p of programs) if (!installed(p)) return `${p} is not installed`;
  return false;
}

// The compositor refuses to run as root; the tests then run it, and the
// program under it, as this user, made here the first time.
const TEST_USER = 'ivlora-e2e';

function userIds(name) {
  try {
    const uid = Number(execFileSync('id', ['-u', name], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }));
    const gid = Number(execFileSync('id', ['-g', name], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }));
    return { uid, gid };
  } catch {
    return null;
  }
}

// {uid, gid} of an unprivileged user to run as, or null to run as we are.
export function unprivilegedUser() {
  if (process.getuid() !== 0) return null;
  let ids = userIds(TEST_USER);
  if (!ids) {
    try {
      execFileSync('useradd', ['--system', '--no-create-home', '--home-dir', '/nonexistent',
        '--shell', '/usr/sbin/nologin', TEST_USER], { stdio: ['ignore', 'ignore', 'pipe'] });
    } catch (e) {
      // Made meanwhile by a test running beside this one: that will do.
      if (!userIds(TEST_USER)) throw new Error(`cannot make the test user: ${e.stderr ?? e.message}`);
    }
    ids = userIds(TEST_USER);
  }
  return ids;
}

// Starts a compositor with `start()` and waits until `ready()` answers
// something; a compositor that ended, or did not get there within
// `patience` ms on a busy machine, is started afresh. What it printed goes
// into the error at the end.
async function startCompositor(name, start, ready, { tries = 3, patience = 20000 } = {}) {
  let said = '';
  for (let attempt = 1; attempt <= tries; attempt++) {
    const proc = start();
    proc.stdout?.on('data', (d) => (said += d));
    proc.stderr?.on('data', (d) => (said += d));
    const ended = () => proc.exitCode !== null || proc.signalCode !== null;
    let why;
    try {
      const got = await waitFor(
        () => {
          if (ended()) return 'ended';
          try {
            return ready(said);
          } catch {
            return false;
          }
        },
        { what: name, timeout: patience },
      );
      if (!ended()) return { proc, ...got, said: () => said };
      why = `${name} ended before it was ready`;
    } catch (e) {
      proc.kill('SIGKILL');
      why = e.message;
    }
    if (attempt === tries) throw new Error(`${why}; it said: ${said.trim().slice(-2000)}`);
    said = '';
  }
}

async function stopProcess(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null) return;
  const gone = new Promise((r) => proc.once('exit', r));
  proc.kill('SIGTERM');
  await Promise.race([gone, sleep(3000)]);
  if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGKILL');
}

// The program in a fresh home (`homeOptions` for Home.create) under the
// compositor `start(home)` answers, with the environment `env(compositor)`
// adds. Answers {home, compositor, app, stop()}; a start that fails ends
// what it started and removes the home.
export async function startUnder(homeOptions, start, env) {
  const home = await Home.create(homeOptions);
  let compositor;
  let app;
  const stop = async () => {
    await app?.stop();
    await compositor?.stop();
    home.remove();
  };
  try {
    compositor = await start(home);
    // The test user may not reach into the checkout (a root's home folder):
    // it runs its own copy of the program.
    let binary = BINARY;
    if (home.user) {
      binary = join(home.root, 'ivlora');
      copyFileSync(BINARY, binary);
      chmodSync(binary, 0o755);
      execFileSync('chown', [`${home.user.uid}:${home.user.gid}`, binary]);
    }
    app = await App.start(home, { env: env(compositor), timeout: 60000, binary });
  } catch (e) {
    await stop();
    throw e;
  }
  return { home, compositor, app, stop };
}

// The Wayland sockets a compositor made in the home's runtime folder.
function waylandSocket(home) {
  return readdirSync(home.runtimeDir).find((f) => /^wayland-\d+$/.test(f));
}

// GNOME's compositor as a window of `size` on the home's own X server, with
// Xwayland. Answers {wayland, display, xauthority, stop()}: the
// environment a program of that session gets.
export async function startNestedMutter(home, size = '1920x1080') {
  const c = await startCompositor(
    'the nested GNOME compositor',
    () =>
      spawn('mutter', ['--nested', '--wayland'], {
        env: home.env({ MUTTER_DEBUG_DUMMY_MODE_SPECS: size }),
        stdio: ['ignore', 'pipe', 'pipe'],
      }),
    (said) => {
      const display = /public X11 display (:\d+)/.exec(said)?.[1];
      const wayland = waylandSocket(home);
      const auth = readdirSync(home.runtimeDir).find((f) => f.startsWith('.mutter-Xwaylandauth.'));
      if (!display || !wayland || !auth) return false;
      const xauthority = join(home.runtimeDir, auth);
      // Xwayland answers once it is up.
      execFileSync('xdotool', ['getdisplaygeometry'], {
        env: { ...process.env, DISPLAY: display, XAUTHORITY: xauthority },
        stdio: 'ignore',
      });
      return { display, wayland, xauthority };
    },
  );
  return { ...c, stop: () => stopProcess(c.proc) };
}

// A wlroots compositor (sway) with one 1920 x 1080 output and no screen, no
// Xwayland and no bar, run as the home's user. Answers {wayland, ipc,
// stop()}.
export async function startHeadlessSway(home) {
  const config = join(home.root, 'sway.config');
  writeFileSync(
    config,
    ['xwayland disable', 'output * resolution 1920x1080 position 0 0', 'default_border none', ''].join('\n'),
  );
  if (home.user) execFileSync('chown', [`${home.user.uid}:${home.user.gid}`, config]);
  const c = await startCompositor(
    'the headless compositor',
    () =>
      spawn('sway', ['--config', config], {
        env: home.env({
          DISPLAY: undefined,
          XAUTHORITY: undefined,
          WLR_BACKENDS: 'headless',
          WLR_LIBINPUT_NO_DEVICES: '1',
          WLR_RENDERER: 'pixman',
        }),
        stdio: ['ignore', 'pipe', 'pipe'],
        ...home.owner(),
      }),
    () => {
      const wayland = waylandSocket(home);
      const ipc = readdirSync(home.runtimeDir).find((f) => /^sway-ipc\..*\.sock$/.test(f));
      if (!wayland || !ipc) return false;
      const out = { wayland, ipc: join(home.runtimeDir, ipc) };
      swaymsg(home, out, ['-t', 'get_outputs']);
      return out;
    },
  );
  return { ...c, stop: () => stopProcess(c.proc) };
}

// swaymsg's answer, parsed.
export function swaymsg(home, sway, args) {
  const out = execFileSync('swaymsg', ['--raw', '--socket', sway.ipc, ...args], {
    env: home.env({ DISPLAY: undefined }),
    encoding: 'utf8',
    ...home.owner(),
  });
  return JSON.parse(out);
}

// The compositor's whole picture, taken with grim: { width, height, data }
// with four bytes a pixel (red, green, blue, alpha), as the X pictures.
export function grim(home, sway, name = 'screen') {
  const file = join(home.root, `${name}.ppm`);
  execFileSync('grim', ['-t', 'ppm', file], {
    env: home.env({ DISPLAY: undefined, WAYLAND_DISPLAY: sway.wayland }),
    ...home.owner(),
  });
  return readPpm(file);
}

function readPpm(file) {
  const buf = readFileSync(file);
  // "P6", the width, the height and the largest value, then the pixels.
  let at = 0;
  const fields = [];
  const space = (b) => b === 0x20 || b === 0x0a || b === 0x0d || b === 0x09;
  while (fields.length < 4) {
    while (space(buf[at])) at++;
    let end = at;
    while (!space(buf[end])) end++;
    fields.push(buf.subarray(at, end).toString('latin1'));
    at = end;
  }
  const width = Number(fields[1]);
  const height = Number(fields[2]);
  const rgb = buf.subarray(at + 1);
  const data = Buffer.alloc(width * height * 4, 255);
  for (let i = 0; i < width * height; i++) rgb.copy(data, i * 4, i * 3, i * 3 + 3);
  return { width, height, data };
}

// The pixel at (x, y) as [red, green, blue].
export function pixel(img, x, y) {
  const i = (y * img.width + x) * 4;
  return [img.data[i], img.data[i + 1], img.data[i + 2]];
}

// The box around the pixels inside `area` ({left, top, right, bottom},
// inclusive) for which `is([red, green, blue])` holds, or null.
export function boxOf(img, area, is) {
  let left = Infinity;
  let top = Infinity;
  let right = -1;
  let bottom = -1;
  for (let y = area.top; y <= area.bottom; y++) {
    for (let x = area.left; x <= area.right; x++) {
      if (!is(pixel(img, x, y))) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  return right < 0 ? null : { left, top, right, bottom };
}
