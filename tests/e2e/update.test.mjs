// A signed update installed into the real program: a copy of the program in
// a folder of its own, a release server with a CA and a minisign key made
// here (the test build takes them from $IVLORA_TEST_UPDATER), the restart
// into the new file, and the next start finding a clean exit.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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

import { BINARY, alive, launch, startApp, stopApp, waitFor } from './harness.mjs';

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

describe('signed updates', () => {
  let dir;
  let server;
  let home;
  let app;
  const files = new Map(); // path -> body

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
        res.writeHead(200, { 'content-length': body.length }).end(body);
      },
    );
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
  });

  after(async () => {
    await stopApp(app, home);
    server?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('replaces the program in its folder, starts the new one and leaves a clean exit behind', async () => {
    const base = `https://127.0.0.1:${server.address().port}`;
    const bin = join(dir, 'bin');
    mkdirSync(bin);
    const program = join(bin, 'ivlora');
    copyFileSync(BINARY, program);
    chmodSync(program, 0o755);

    // The new release: a program that notes how it was started.
    const started = join(dir, 'started');
    const release = Buffer.from(`#!/bin/sh\nprintf '%s\\n' "$0" "$@" > '${started}'\n`);
    writeFileSync(join(dir, 'release'), release);
    run('minisign', ['-S', '-s', 'key.sec', '-m', 'release', '-x', 'release.minisig', '-t', 'ivlora 1.2.0'], dir);
    files.set('/ivlora', release);
    const signature = readFileSync(join(dir, 'release.minisig'), 'utf8');
    const manifest = {
      version: '1.2.0',
      notes: '\n\nCalmer cards.\n',
      pub_date: '2026-12-01T10:00:00Z',
      platforms: { [PLATFORM]: { url: `${base}/ivlora`, signature } },
    };
    files.set('/latest.json', Buffer.from(JSON.stringify(manifest)));
    const config = join(dir, 'updater.json');
    writeFileSync(config, JSON.stringify({
      endpoints: [`${base}/latest.json`],
      pubkey: readFileSync(join(dir, 'key.pub')).toString('base64'),
      ca_file: join(dir, 'ca.pem'),
    }));

    const env = { IVLORA_TEST_UPDATER: config };
    ({ home, app } = await startApp({ binary: program, args: ['--minimized'], env }));
    const pid = app.pid();
    assert.ok(home.read('running.marker'));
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
