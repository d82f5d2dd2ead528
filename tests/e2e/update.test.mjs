// A signed update installed into the real program: a copy of the program in
// a folder of its own, a release server with a CA and a minisign key made
// here (the test build takes them from $IVLORA_TEST_UPDATER), the restart
// into the new file, and the next start finding a clean exit; and forged
// releases that must leave the program file as it was.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { BINARY, alive, launch, pressKey, startApp, stopApp, waitFor } from './harness.mjs';
import { ctrl, returningUser } from './screens-two.mjs';

// This machine's key in the manifest, as the program names it.
const PLATFORM = `linux-${{ x64: 'x86_64', arm64: 'aarch64', ia32: 'i686', arm: 'armv7' }[process.arch]}`;

const run = (cmd, args, cwd) => execFileSync(cmd, args, { cwd, stdio: ['ignore', 'pipe', 'pipe'] });

// A CA and a server certificate for 127.0.0.1, trusted by nothing but the
// program this test starts.
function makeCertificates(dir) {
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  run('openssl', ['req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '1',
    '-subj', '/CN=Ivlora Test CA', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign'], dir);
  run('openssl', ['req', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=127.0.0.1'], dir);
  writeFileSync(join(dir, 'server.ext'),
    'subjectAltName=IP:127.0.0.1\nbasicConstraints=critical,CA:FALSE\nextendedKeyUsage=serverAuth\n');
  run('openssl', ['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-out', 'server.pem', '-days', '1', '-extfile', 'server.ext'], dir);
}

// `text` as a regular expression matching itself.
const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const NOT_VERIFIED = "This update couldn't be verified, so Ivlora didn't install it.";

// A genuine hashed signature with its algorithm bytes changed from "ED" to
// "Ed": neither signature covers them.
function relabelledAsLegacy(signature) {
  const lines = signature.split('\n');
  const raw = Buffer.from(lines[1], 'base64');
  assert.equal(raw.toString('latin1', 0, 2), 'ED');
  raw[1] = 'd'.charCodeAt(0);
  lines[1] = raw.toString('base64');
  return lines.join('\n');
}

describe('signed updates', () => {
  let dir;
  let server;
  let home;
  let app;
  const files = new Map(); // path -> body
  let manifestDelay = 0; // ms before the server answers
  const mounted = []; // FUSE mounts to take down at the end

  // Signs `name` in the test folder; answers the signature file's text.
  const sign = (name, trusted) => {
    run('minisign', ['-S', '-s', 'key.sec', '-m', name, '-x', `${name}.minisig`, '-t', trusted], dir);
    return readFileSync(join(dir, `${name}.minisig`), 'utf8');
  };

  // A copy of the program in a folder of its own, the updater pointed at
  // this test's server.
  const installedCopy = (folder) => {
    const bin = join(dir, folder);
    mkdirSync(bin);
    const program = join(bin, 'ivlora');
    copyFileSync(BINARY, program);
    chmodSync(program, 0o755);
    const config = join(dir, `${folder}.json`);
    writeFileSync(config, JSON.stringify({
      endpoints: [`https://127.0.0.1:${server.address().port}/latest.json`],
      pubkey: readFileSync(join(dir, 'key.pub')).toString('base64'),
      ca_file: join(dir, 'ca.pem'),
    }));
    return { program, config };
  };

  const offer = (version, body, signature) => {
    files.set('/ivlora', body);
    files.set('/latest.json', Buffer.from(JSON.stringify({
      version,
      platforms: { [PLATFORM]: { url: `https://127.0.0.1:${server.address().port}/ivlora`, signature } },
    })));
  };

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'ivlora-e2e-update-'));
    makeCertificates(dir);
    run('minisign', ['-G', '-W', '-p', 'key.pub', '-s', 'key.sec'], dir);
    server = createServer(
      { key: readFileSync(join(dir, 'server.key')), cert: readFileSync(join(dir, 'server.pem')) },
      (req, res) => {
        const body = files.get(req.url);
        if (body === undefined) {
          res.writeHead(404).end();
          return;
        }
        setTimeout(() => res.writeHead(200, { 'content-length': body.length }).end(body), manifestDelay);
      },
    );
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
  });

  after(async () => {
    await stopApp(app, home);
    for (const point of mounted) {
      try {
        run('fusermount', ['-u', point]);
      } catch {
        // already gone
      }
    }
    server?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('refuses forged releases and leaves the program file byte-equal', async () => {
    const { program, config } = installedCopy('forged');
    const before = readFileSync(program);
    const genuine = Buffer.from('#!/bin/sh\necho 1.2.0\n');
    writeFileSync(join(dir, 'genuine'), genuine);
    const old = Buffer.from('#!/bin/sh\necho 1.0.0\n');
    writeFileSync(join(dir, 'old'), old);
    const otherPlatform = PLATFORM === 'linux-aarch64' ? 'linux-x86_64' : 'linux-aarch64';
    const cases = [
      // As legacy, the relabelled signature verifies the 64-byte hash as the
      // program file itself.
      ['a hashed signature relabelled as legacy', '1.2.0',
        createHash('blake2b512').update(genuine).digest(),
        relabelledAsLegacy(sign('genuine', `ivlora 1.2.0 ${PLATFORM}`))],
      ["another platform's build", '1.2.0', genuine, sign('genuine', `ivlora 1.2.0 ${otherPlatform}`)],
      ['a signed 1.0.0 offered as 9.9.9', '9.9.9', old, sign('old', `ivlora 1.0.0 ${PLATFORM}`)],
    ];
    ({ home, app } = await startApp({ binary: program, args: ['--minimized'], env: { IVLORA_TEST_UPDATER: config } }));
    try {
      for (const [what, version, body, signature] of cases) {
        offer(version, body, signature);
        const checked = await app.invoke('update_check');
        assert.equal(checked.ok?.state, 'available', what);
        assert.equal(checked.ok?.version, version, what);
        const r = await app.invoke('update_install');
        assert.match(r.err ?? '', /signature/, what);
        const status = (await app.invoke('update_status')).ok;
        assert.equal(status.state, 'error', what);
        assert.equal(status.error, NOT_VERIFIED, what);
        assert.deepEqual(readFileSync(program), before, what);
      }
    } finally {
      await stopApp(app, home);
      app = home = undefined;
    }
  });

  // Genuine releases, each signed as the version the manifest names: an
  // older one and a pre-release are no update for this release build, and
  // offering one changes nothing on disk.
  it('refuses a genuine older release and leaves the program file byte-equal', async () => {
    const { program, config } = installedCopy('older');
    const before = readFileSync(program);
    ({ home, app } = await startApp({ binary: program, args: ['--minimized'], env: { IVLORA_TEST_UPDATER: config } }));
    try {
      for (const version of ['1.0.0', '1.1.0', '1.2.0-rc.1']) {
        const name = `older-${version}`;
        const body = Buffer.from(`#!/bin/sh\necho ${version}\n`);
        writeFileSync(join(dir, name), body);
        offer(version, body, sign(name, `ivlora ${version} ${PLATFORM}`));
        const checked = await app.invoke('update_check');
        assert.equal(checked.ok?.state, 'none', version);
        assert.equal(checked.ok?.version, null, version);
        const r = await app.invoke('update_install');
        assert.equal(r.err, 'No update is ready. Check for updates first.', version);
        assert.ok(alive(app.pid()), version);
        assert.deepEqual(readFileSync(program), before, version);
      }
    } finally {
      await stopApp(app, home);
      app = home = undefined;
    }
  });

  // A copy of the program in `folder`, started with its main window while
  // the server offers a signed 1.2.0.
  const startWithOffer = async (folder) => {
    const { program, config } = installedCopy(folder);
    writeFileSync(join(dir, `${folder}-release`), 'a release');
    offer('1.2.0', Buffer.from('a release'), sign(`${folder}-release`, `ivlora 1.2.0 ${PLATFORM}`));
    ({ home, app } = await startApp({ binary: program, env: { IVLORA_TEST_UPDATER: config } }));
  };

  it('keeps the focus on the update button through a check started from the keyboard', async () => {
    await startWithOffer('keys');
    try {
      assert.ok(await returningUser(app), 'the settings of a returning user could not be stored');
      await ctrl(app, '5');
      await waitFor(
        () => app.execute(`const b = [...document.querySelectorAll('button')].find((x) => x.textContent.startsWith('App')); b?.click(); return !!b;`),
        { what: "Settings' App section" },
      );
      const button = (name) => `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(name)})`;
      await waitFor(() => app.execute(`const b = ${button('Check for Updates')}; b?.focus(); return document.activeElement === b;`), {
        what: 'the focus on Check for Updates',
      });
      // A check slow enough to be seen under way.
      manifestDelay = 600;
      await pressKey(app, 'Enter');
      await waitFor(() => app.execute(`return !!${button('Checking…')}`), { what: 'the check under way' });
      await waitFor(() => app.execute(`return !!${button('Update Now')}`), { what: 'the update offered' });
      assert.equal(await app.execute('return document.activeElement.textContent.trim()'), 'Update Now');
    } finally {
      manifestDelay = 0;
      await stopApp(app, home);
      app = home = undefined;
    }
  });

  it('keeps the update pill beside the navigation at every window width, with its words from the default width up', async () => {
    await startWithOffer('pill');
    try {
      assert.equal((await app.invoke('update_check')).ok?.state, 'available');
      // A pause gives the pill beside it its longest words.
      assert.ok((await app.invoke('pause', { length: 'tomorrow' })).ok);
      await waitFor(() => app.execute(`return !!document.querySelector('.update-pill') && !!document.querySelector('.pause-pill.is-paused')`), {
        what: 'the update and pause pills',
      });
      // Each of the pill's words, as the status event brings them; the
      // longest, "Restarting…", last.
      const statuses = [
        ['Update', { state: 'available', progress: null }],
        ['50%', { state: 'downloading', progress: 0.5 }],
        ['Restarting…', { state: 'installing', progress: null }],
      ];
      for (const [label, status] of statuses) {
        if (label !== 'Update') {
          await app.execute(
            `window.__IVLORA_SHELL__.__deliver('pavix://update', JSON.stringify({ current: '1.1.0', version: '1.2.0', notes: null, error: null, ...arguments[0] }))`,
            [status],
          );
        }
        await waitFor(() => app.execute(`return document.querySelector('.update-pill')?.textContent === arguments[0]`, [label]), { what: label });
        for (const width of [880, 1000, 1021, 1060, 1119, 1120, 1141, 1200, 1300]) {
          await app.cmd('POST', '/window/rect', { width, height: 700 });
          await waitFor(() => app.execute('return innerWidth === arguments[0]', [width]), { what: `a window ${width} wide` });
          const bar = await app.execute(`
            const box = (el) => el.getBoundingClientRect();
            const nav = box(document.querySelector('.topbar-nav'));
            const brand = box(document.querySelector('.topbar-brand'));
            const actions = [...document.querySelector('.topbar-actions').children].map(box);
            return { brandRight: brand.right, navLeft: nav.left, navRight: nav.right,
                     actionsLeft: Math.min(...actions.map((b) => b.left)),
                     actionsRight: Math.max(...actions.map((b) => b.right)),
                     words: getComputedStyle(document.querySelector('.update-pill span')).display !== 'none' };`);
          const what = `${label}, ${width} wide: ${JSON.stringify(bar)}`;
          assert.ok(bar.brandRight <= bar.navLeft, what);
          assert.ok(bar.navRight <= bar.actionsLeft, what);
          assert.ok(bar.actionsRight <= width, what);
          // The words from the window's default width up; the icon alone below it.
          assert.equal(bar.words, width >= 1120, what);
        }
      }
    } finally {
      await stopApp(app, home);
      app = home = undefined;
    }
  });

  // An AppImage runs its executable from the folder it is mounted on
  // through FUSE (bindfs stands in for the AppImage's own file system here);
  // an unpacked one's launcher sets APPDIR to a plain folder, from a shell
  // that may carry another AppImage's APPIMAGE.
  it('names the AppImage it runs from in the start at login, and only a mounted one', async () => {
    const folder = join(dir, 'appimage-folder');
    mkdirSync(join(folder, 'usr', 'bin'), { recursive: true });
    copyFileSync(BINARY, join(folder, 'usr', 'bin', 'ivlora'));
    chmodSync(join(folder, 'usr', 'bin', 'ivlora'), 0o755);
    const mount = join(dir, 'appimage-mount');
    mkdirSync(mount);
    run('bindfs', [folder, mount]);
    mounted.push(mount);
    const appImage = join(dir, 'Ivlora.AppImage');
    writeFileSync(appImage, 'the AppImage');
    const terminal = join(dir, 'Terminal.AppImage');
    writeFileSync(terminal, 'another program');
    const cases = [
      ['mounted', join(mount, 'usr', 'bin', 'ivlora'), { APPIMAGE: appImage, APPDIR: mount }, appImage],
      ['unpacked', join(folder, 'usr', 'bin', 'ivlora'), { APPIMAGE: terminal, APPDIR: folder },
        join(folder, 'usr', 'bin', 'ivlora')],
    ];
    for (const [what, exe, env, named] of cases) {
      ({ home, app } = await startApp({ binary: exe, args: ['--minimized'], env }));
      try {
        const settings = (await app.invoke('get_settings')).ok;
        assert.ok((await app.invoke('update_settings', { settings: { ...settings, launchAtStartup: true } })).ok, what);
        const entry = readFileSync(join(home.configHome, 'autostart', 'app.ivlora.reminders.desktop'), 'utf8');
        assert.match(entry, new RegExp(`^Exec=${escaped(named)} --minimized$`, 'm'), what);
      } finally {
        await stopApp(app, home);
        app = home = undefined;
      }
    }
  });

  it('replaces the program in its folder, starts the new one and leaves a clean exit behind', async () => {
    const base = `https://127.0.0.1:${server.address().port}`;
    const { program, config } = installedCopy('bin');

    // Started the way an unpacked AppImage's launcher starts it (APPDIR its
    // own plain folder) from a shell that carries another AppImage's
    // APPIMAGE: that other file must stay as it is.
    const otherAppImage = join(dir, 'Other.AppImage');
    writeFileSync(otherAppImage, 'another program');

    // The new release: a program that notes how it was started.
    const started = join(dir, 'started');
    const release = Buffer.from(`#!/bin/sh\nprintf '%s\\n' "$0" "$@" > '${started}'\n`);
    writeFileSync(join(dir, 'release'), release);
    files.set('/ivlora', release);
    const signature = sign('release', `ivlora 1.2.0 ${PLATFORM}`);
    const manifest = {
      version: '1.2.0',
      notes: '\n\nCalmer cards.\n',
      pub_date: '2026-12-01T10:00:00Z',
      platforms: { [PLATFORM]: { url: `${base}/ivlora`, signature } },
    };
    files.set('/latest.json', Buffer.from(JSON.stringify(manifest)));

    const env = { IVLORA_TEST_UPDATER: config, APPIMAGE: otherAppImage, APPDIR: join(dir, 'bin') };
    ({ home, app } = await startApp({ binary: program, args: ['--minimized'], env }));
    const pid = app.pid();
    assert.ok(home.read('running.marker'));

    // The start at login names the same file a restart starts.
    const settings = (await app.invoke('get_settings')).ok;
    assert.ok((await app.invoke('update_settings', { settings: { ...settings, launchAtStartup: true } })).ok);
    const entry = readFileSync(join(home.configHome, 'autostart', 'app.ivlora.reminders.desktop'), 'utf8');
    assert.match(entry, new RegExp(`^Exec=${escaped(program)} --minimized$`, 'm'));

    const checked = await app.invoke('update_check');
    assert.deepEqual(checked, {
      ok: {
        state: 'available',
        current: '1.1.0',
        version: '1.2.0',
        notes: 'Calmer cards.',
        progress: null,
        error: null,
      },
    });

    // The install never answers: the program restarts instead.
    app.invoke('update_install').catch(() => {});
    await waitFor(() => existsSync(started) && readFileSync(started, 'utf8'), {
      timeout: 20000,
      what: 'the new program',
    });
    assert.equal(readFileSync(started, 'utf8'), `${program}\n--minimized\n`);
    assert.deepEqual(readFileSync(program), release);
    assert.equal(statSync(program).mode & 0o777, 0o755);
    assert.equal(readFileSync(otherAppImage, 'utf8'), 'another program');
    await waitFor(() => !alive(pid), { what: 'the old program to end' });
    assert.equal(home.read('running.marker'), null);

    // The next start of the real program finds no unclean exit to note.
    const next = launch(home, ['--minimized']);
    try {
      await waitFor(() => home.read('running.marker'), { what: 'the next start' });
      assert.equal(home.read('crash-notes.txt'), null);
    } finally {
      await next.stop();
    }
  });
});
