// A small harness for driving the real program in its webview: a private
// home per test, WebKitWebDriver with plain W3C calls over fetch, the
// program's process, its windows and its files. Needs an X server and a
// session bus around it (scripts/run-e2e.sh starts both).
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const ROOT = resolve(import.meta.dirname, '../..');
export const BUILD = resolve(ROOT, process.env.IVLORA_BUILD_DIR ?? 'build/test');
export const BINARY = process.env.IVLORA_BINARY ?? join(BUILD, 'ivlora');
export const APP_ID = 'app.ivlora.reminders';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Key values of the WebDriver protocol.
const KEYS = { Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Escape: '\uE00C', ArrowRight: '\uE014' };

// Real key presses (WebDriver actions): the browser moves the focus and
// fires its events as for a user's keys, hidden and inert elements included.
async function sendKeys(app, values, shift) {
  const strokes = values.flatMap((value) => [
    { type: 'keyDown', value },
    { type: 'keyUp', value },
  ]);
  const actions = shift ? [{ type: 'keyDown', value: KEYS.Shift }, ...strokes, { type: 'keyUp', value: KEYS.Shift }] : strokes;
  await app.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  await app.cmd('DELETE', '/actions');
}

/** Presses the key `name` (Tab, Enter, Shift, Escape, ArrowRight), with Shift held when asked. */
export const pressKey = (app, name, { shift = false } = {}) => sendKeys(app, [KEYS[name]], shift);

/** Types `text` key by key. */
export const typeKeys = (app, text) => sendKeys(app, [...text], false);

// A window's URL without its hash: the main page keeps its screen there.
export const pageUrl = (url) => url.split('#')[0];
// Whether a window's URL shows `page` ("index.html", ...).
export const showsPage = (url, page) => pageUrl(url).endsWith(`/${page}`);

// Polls `fn` until it returns something truthy; fails after `timeout` ms.
export async function waitFor(fn, { timeout = 10000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) {
      throw new Error(`timed out waiting for ${what}${last instanceof Error ? `: ${last.message}` : ''}`);
    }
    await sleep(interval);
  }
}

// A private home with its own XDG directories and its own session bus, so
// that tests running side by side never meet as "the running instance".
// Everything the program writes lands in here.
export class Home {
  // `privateDisplay`: an X server of its own, for tests that need the
  // keyboard focus or must not see other tests' windows (`screen`: its size
  // and depth). `user` ({uid, gid}): the home, its bus and the programs
  // started in it belong to that user.
  static async create({ privateDisplay = false, screen = '1600x1000x24', user = null } = {}) {
    const home = new Home(user);
    await home.#startBus();
    if (privateDisplay) await home.#startDisplay(screen);
    return home;
  }

  async #startDisplay(screen) {
    this.xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let out = '';
    this.xvfb.stdio[3].on('data', (d) => (out += d));
    const n = await waitFor(() => out.includes('\n') && out.trim(), { timeout: 5000, what: 'an X server' });
    this.display = `:${n}`;
  }

  async #startBus() {
    this.bus = spawn('dbus-daemon', ['--session', '--nofork', '--nosyslog', '--print-address=1'], {
      stdio: ['ignore', 'pipe', 'ignore'],
      ...this.owner(),
    });
    let out = '';
    this.bus.stdout.on('data', (d) => (out += d));
    this.busAddress = await waitFor(() => out.includes('\n') && out.trim(), {
      timeout: 5000,
      what: 'a session bus',
    });
  }

  constructor(user = null) {
    this.user = user;
    this.root = mkdtempSync(join(tmpdir(), 'ivlora-e2e-'));
    this.dataHome = join(this.root, 'data');
    this.configHome = join(this.root, 'config');
    this.cacheHome = join(this.root, 'cache');
    this.runtimeDir = join(this.root, 'run');
    for (const d of [this.dataHome, this.configHome, this.cacheHome]) mkdirSync(d, { recursive: true });
    mkdirSync(this.runtimeDir, { recursive: true, mode: 0o700 });
    this.dataDir = join(this.dataHome, APP_ID);
    if (user) execFileSync('chown', ['-R', `${user.uid}:${user.gid}`, this.root]);
  }

  // The spawn options that start a program as the home's user.
  owner() {
    return this.user ? { uid: this.user.uid, gid: this.user.gid } : {};
  }

  env(extra = {}) {
    return {
      PATH: process.env.PATH,
      DISPLAY: this.display ?? process.env.DISPLAY,
      ...(this.display ? {} : { XAUTHORITY: process.env.XAUTHORITY }),
      DBUS_SESSION_BUS_ADDRESS: this.busAddress ?? process.env.DBUS_SESSION_BUS_ADDRESS,
      HOME: this.root,
      XDG_DATA_HOME: this.dataHome,
      XDG_CONFIG_HOME: this.configHome,
      XDG_CACHE_HOME: this.cacheHome,
      XDG_RUNTIME_DIR: this.runtimeDir,
      GSETTINGS_BACKEND: 'memory',
      NO_AT_BRIDGE: '1',
      TZ: 'Europe/Berlin',
      LANG: 'C.UTF-8',
      ...extra,
    };
  }

  file(name) {
    return join(this.dataDir, name);
  }

  read(name) {
    const p = this.file(name);
    return existsSync(p) ? readFileSync(p, 'utf8') : null;
  }

  remove() {
    if (this.bus && this.bus.exitCode === null) this.bus.kill('SIGTERM');
    if (this.xvfb && this.xvfb.exitCode === null) this.xvfb.kill('SIGTERM');
    rmSync(this.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

async function freePort() {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', rej);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => res(port));
    });
  });
}

// The fields of /proc/PID/stat that follow the command name: state, parent, ...
export function procStat(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

export function children(pid) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (Number(procStat(name)[1]) === pid) out.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    return procStat(pid)[0] !== 'Z';
  } catch {
    return false;
  }
}

// Gives the home's database these settings ({key: value}), as if the user
// had chosen them: the program is started once to create the database and
// ended, then the rows are written.
export async function seedSettings(home, settings) {
  const run = launch(home, ['--minimized']);
  await waitFor(() => home.read('running.marker'), { what: 'the program to create its database' });
  await run.stop();
  const sql = Object.entries(settings)
    .map(([k, v]) => `INSERT OR REPLACE INTO settings (key, value) VALUES ('${k}', '${JSON.stringify(v)}');`)
    .join('\n');
  execFileSync('sqlite3', [home.file('ivlora.db')], { input: sql });
}

// Waits for the program's web and network processes to end after it did;
// the ones that linger are killed.
async function helpersGone(helpers) {
  await waitFor(() => helpers.every((p) => !alive(p)), { timeout: 3000, what: 'the web processes to end' }).catch(
    () => helpers.forEach((p) => alive(p) && process.kill(p, 'SIGKILL')),
  );
}

// Runs the program (`binary`, this build's by default) directly, without a
// driver, and collects what it prints: `done` resolves when it ends,
// `stop()` ends it.
export function launch(home, args = [], { env = {}, binary = BINARY } = {}) {
  const child = spawn(binary, args, { env: home.env(env), stdio: ['ignore', 'pipe', 'pipe'], ...home.owner() });
  const run = { child, pid: child.pid, stdout: '', stderr: '', code: undefined, signal: undefined };
  child.stdout.on('data', (d) => (run.stdout += d));
  child.stderr.on('data', (d) => (run.stderr += d));
  run.done = new Promise((res) =>
    child.on('exit', (code, signal) => {
      run.code = code;
      run.signal = signal;
      res(run);
    }),
  );
  run.stop = async (signal = 'SIGTERM') => {
    // The web and network processes end a moment after the program; its
    // home must not be removed while they still write into it.
    const helpers = children(child.pid);
    if (run.code === undefined && run.signal === undefined) {
      try {
        process.kill(child.pid, signal);
      } catch {
        // already gone
      }
    }
    await run.done;
    await helpersGone(helpers);
    return run;
  };
  return run;
}

// One WebKitWebDriver session with the program as its browser.
export class App {
  // `binary`: another copy of the program to drive (the update test runs
  // one from a folder of its own).
  static async start(home, { args = [], env = {}, timeout = 20000, binary = BINARY } = {}) {
    const app = new App(home);
    await app.#start(args, env, timeout, binary);
    return app;
  }

  constructor(home) {
    this.home = home;
    this.driver = null;
    this.base = null;
    this.session = null;
    this.driverLog = '';
  }

  async #start(args, env, timeout, binary) {
    const port = await freePort();
    this.driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: this.home.env({ IVLORA_AUTOMATION: '1', ...env }),
      stdio: ['ignore', 'pipe', 'pipe'],
      ...this.home.owner(),
    });
    this.driver.stdout.on('data', (d) => (this.driverLog += d));
    this.driver.stderr.on('data', (d) => (this.driverLog += d));
    this.base = `http://127.0.0.1:${port}`;
    await waitFor(
      async () => (await fetch(`${this.base}/status`).then((r) => r.json())).value?.ready,
      { timeout: 5000, what: 'WebKitWebDriver' },
    );
    const res = await this.#call(
      'POST',
      '/session',
      {
        capabilities: {
          alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } },
        },
      },
      timeout,
    );
    this.session = res.sessionId;
  }

  async #call(method, path, body, timeout = 10000) {
    const res = await fetch(`${this.base}${path}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeout),
    });
    const json = await res.json();
    if (!res.ok) {
      const v = json.value ?? {};
      throw new Error(`${method} ${path}: ${v.error ?? res.status}: ${v.message ?? ''}`);
    }
    return json.value;
  }

  cmd(method, path, body, timeout) {
    return this.#call(method, `/session/${this.session}${path}`, body, timeout);
  }

  // Runs a function body in the current window's page; `arguments` holds `args`.
  execute(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  // Runs a function body whose last argument is a callback to call with the
  // result; a promise is easier: executePromise.
  executeAsync(script, args = [], timeout = undefined) {
    return this.cmd('POST', '/execute/async', { script, args }, timeout);
  }

  // Awaits a promise built by `expr` (an expression) in the page. Resolves
  // with {ok: value} or {err: reason}, the reason as the page got it.
  async evalPromise(expr, args = [], timeout = undefined) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${expr}))
         .then((v) => done({ ok: v === undefined ? null : v }),
               (e) => done({ err: e, type: typeof e, isError: e instanceof Error }));`,
      args,
      timeout,
    );
  }

  // `timeout` (ms) for a command that carries much, on a busy machine; the
  // page's own limit for a script (30 s) still holds.
  invoke(command, args = {}, { timeout } = {}) {
    return this.evalPromise('window.__IVLORA_SHELL__.invoke(arguments[0], arguments[1])', [command, args], timeout);
  }

  async windows() {
    const handles = await this.cmd('GET', '/window/handles');
    const current = await this.cmd('GET', '/window').catch(() => null);
    const out = [];
    for (const h of handles) {
      // A window that closes while the list is read is simply not in it.
      try {
        await this.cmd('POST', '/window', { handle: h });
        out.push({ handle: h, url: await this.cmd('GET', '/url') });
      } catch (err) {
        if (!/no such window/.test(err.message)) throw err;
      }
    }
    if (current) await this.cmd('POST', '/window', { handle: current }).catch(() => {});
    return out;
  }

  // Makes the window showing `page` ("index.html", "notify.html", ...) the
  // current one.
  async switchTo(page) {
    return waitFor(
      async () => {
        const w = (await this.windows()).find((x) => showsPage(x.url, page));
        if (!w) return null;
        // It may close between the list and the switch; then look again.
        try {
          await this.cmd('POST', '/window', { handle: w.handle });
        } catch (err) {
          if (/no such window/.test(err.message)) return null;
          throw err;
        }
        return w;
      },
      { what: `the window with ${page}` },
    );
  }

  url() {
    return this.cmd('GET', '/url');
  }

  // The webview draws only when something changes, and a snapshot waits for
  // the next drawing: a speck that flickers below visibility keeps frames
  // coming while the picture is taken.
  async screenshot(timeout = 30000) {
    await this.execute(`
      const speck = document.createElement('div');
      speck.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
      document.documentElement.appendChild(speck);
      let n = 0;
      const tick = () => {
        if (!speck.isConnected) return;
        speck.style.background = n++ % 2 ? 'rgba(0,0,0,0.004)' : 'transparent';
        requestAnimationFrame(tick);
      };
      tick();
      window.__ivloraSpeck = speck;`);
    try {
      return await this.cmd('GET', '/screenshot', undefined, timeout);
    } finally {
      await this.execute('window.__ivloraSpeck?.remove()').catch(() => {});
    }
  }

  // The program's process id (the driver's child).
  pid() {
    const kids = children(this.driver.pid).filter((p) => {
      try {
        return readFileSync(`/proc/${p}/comm`, 'utf8').trim() === 'ivlora';
      } catch {
        return false;
      }
    });
    return kids[0];
  }

  async stop() {
    const pid = this.driver ? this.pid() : undefined;
    if (this.session) {
      await this.#call('DELETE', `/session/${this.session}`, undefined, 5000).catch(() => {});
      this.session = null;
    }
    if (this.driver) {
      const d = this.driver;
      this.driver = null;
      if (d.exitCode === null && d.signalCode === null) {
        const gone = new Promise((r) => d.once('exit', r));
        d.kill('SIGTERM');
        await Promise.race([gone, sleep(3000)]);
        if (d.exitCode === null && d.signalCode === null) d.kill('SIGKILL');
      }
    }
    // The web and network processes end a moment after the program; the
    // next test's home must not be removed while they still write into it.
    const helpers = pid ? children(pid) : [];
    if (pid && alive(pid)) {
      process.kill(pid, 'SIGTERM');
      await waitFor(() => !alive(pid), { timeout: 3000, what: 'the program to end' }).catch(() =>
        process.kill(pid, 'SIGKILL'),
      );
    }
    await helpersGone(helpers);
  }
}

// The program started in a fresh home: `privateDisplay` goes to
// Home.create, the rest (args, env, timeout, binary) to App.start. A home whose
// program did not start is removed before the error goes on.
export async function startApp({ privateDisplay = false, ...appOptions } = {}) {
  const home = await Home.create({ privateDisplay });
  try {
    return { home, app: await App.start(home, appOptions) };
  } catch (e) {
    home.remove();
    throw e;
  }
}

// Ends the program, then removes its home; either may be missing.
export async function stopApp(app, home) {
  await app?.stop();
  home?.remove();
}

// busctl on the home's session bus, with options first; '--' keeps negative
// numbers in a call's arguments from reading as options. Answers the JSON
// busctl prints.
// Runs SQL on the program's database with the sqlite3 tool (argument
// vector, no shell); waits for the program's own writes.
export function sql(home, text) {
  return execFileSync('sqlite3', ['-cmd', '.timeout 5000', home.file('ivlora.db'), text], {
    encoding: 'utf8',
  }).trim();
}

// Local "%Y-%m-%d" and "%H:%M" of an instant in the tests' zone.
export function localParts(ms) {
  const f = new Intl.DateTimeFormat('en-CA', {
    timeZone: 'Europe/Berlin',
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
  });
  const p = Object.fromEntries(f.formatToParts(new Date(ms)).map((x) => [x.type, x.value]));
  return { date: `${p.year}-${p.month}-${p.day}`, time: `${p.hour}:${p.minute}` };
}

// The interface of a StatusNotifier item (the tray icon) on the bus.
export const ITEM = 'org.kde.StatusNotifierItem';

// Starts a stand-in StatusNotifierWatcher on the home's bus; `registrations`
// fills with {name, path} as items register.
export async function startWatcher(home) {
  const proc = spawn(join(BUILD, 'sni_watcher'), [], { env: home.env(), stdio: ['ignore', 'pipe', 'inherit'] });
  const watcher = { proc, out: '', registrations: [] };
  proc.stdout.on('data', (d) => {
    watcher.out += d;
    watcher.registrations = [...watcher.out.matchAll(/^registered (\S+) (\S+)$/gm)].map((m) => ({
      name: m[1],
      path: m[2],
    }));
  });
  await waitFor(() => watcher.out.includes('ready\n'), { what: 'the stand-in watcher' });
  watcher.stop = () => proc.exitCode === null && proc.kill('SIGTERM');
  return watcher;
}

export function busctl(home, args) {
  const at = args.findIndex((a) => !a.startsWith('--'));
  const out = execFileSync('busctl', ['--user', '--json=short', ...args.slice(0, at), '--', ...args.slice(at)], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: home.busAddress },
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  return out.trim() ? JSON.parse(out) : null;
}

// The program's tray menu as a desktop's tray reads it over dbusmenu: a tree
// of {id, label, type, children}, separators with type 'separator'.
export const TRAY_MENU_PATH = '/StatusNotifierItem/Menu';

export function trayMenu(home, dest = APP_ID, path = TRAY_MENU_PATH) {
  const layout = busctl(home, ['call', dest, path, 'com.canonical.dbusmenu', 'GetLayout', 'iias', '0', '-1', '0']);
  const walk = ([id, props, kids]) => ({
    id,
    label: props.label?.data ?? null,
    type: props.type?.data ?? 'standard',
    children: kids.map((k) => walk(k.data)),
  });
  return walk(layout.data[1]);
}

// Clicks the tray menu's item with this label, as the desktop's tray does.
export function trayClick(home, label, dest = APP_ID, path = TRAY_MENU_PATH) {
  let id = null;
  const find = (node) => {
    if (node.label?.replace(/_/g, '') === label) id = node.id;
    node.children.forEach(find);
  };
  find(trayMenu(home, dest, path));
  if (id === null) throw new Error(`no tray item ${label}`);
  busctl(home, ['call', dest, path, 'com.canonical.dbusmenu', 'Event', 'isvu', String(id), 'clicked', 's', '', '0']);
}
