// The Debian package that `make package` builds ($IVLORA_PACKAGE names it;
// `make test` builds it first): what Debian's own checkers say of it, what
// it holds and needs, and the packaged program itself, run from the
// package's files unpacked into a folder of the test's own.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, afterEach, before, describe, it } from 'node:test';

import { APP_ID, ITEM, Home, ROOT, busctl, launch, startWatcher, trayClick, waitFor } from './harness.mjs';
import { grab, missingDesktop, startDesktop } from './x11/desktop.mjs';
import { brandViolet, colourCount, shownWindow, spot, waitForMainWindow } from './x11/screen.mjs';

const DEB = process.env.IVLORA_PACKAGE ? resolve(ROOT, process.env.IVLORA_PACKAGE) : null;
const noPackage = DEB ? false : 'no package to check: IVLORA_PACKAGE is not set (make test builds one)';

const ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512];
const DESKTOP = `/usr/share/applications/${APP_ID}.desktop`;
const METAINFO = `/usr/share/metainfo/${APP_ID}.metainfo.xml`;
const PROGRAM = '/usr/bin/ivlora';

const run = (cmd, args) => spawnSync(cmd, args, { encoding: 'utf8', maxBuffer: 16 << 20 });
const field = (name) => execFileSync('dpkg-deb', ['--field', DEB, name], { encoding: 'utf8' }).trim();

// A desktop entry's keys of its main group.
function desktopKeys(text) {
  return Object.fromEntries(
    text
      .split('\n')
      .filter((l) => /^[A-Za-z-]+=/.test(l))
      .map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]),
  );
}

describe('the Debian package', { skip: noPackage }, () => {
  let root;
  before(() => {
    assert.ok(existsSync(DEB), `${DEB} is not built`);
    root = mkdtempSync(join(tmpdir(), 'ivlora-deb-'));
    execFileSync('dpkg-deb', ['-x', DEB, root]);
  });
  after(() => root && rmSync(root, { recursive: true, force: true }));

  it('passes lintian without an error or a warning', () => {
    const r = run('lintian', ['--fail-on', 'error,warning', DEB]);
    assert.equal(r.status, 0, `lintian:\n${r.stdout}${r.stderr}`);
  });

  it('holds the program, its menu entry, icons, AppStream data and documents, and nothing else', () => {
    const listed = execFileSync('dpkg-deb', ['--contents', DEB], { encoding: 'utf8' })
      .trim()
      .split('\n')
      .map((l) => l.split(/\s+/))
      .filter(([mode]) => !mode.startsWith('d'))
      .map(([mode, owner, , , , path]) => `${mode} ${owner} ${path.slice(1)}`)
      .sort();
    const file = (path) => `-rw-r--r-- root/root ${path}`;
    const expected = [
      `-rwxr-xr-x root/root ${PROGRAM}`,
      file(DESKTOP),
      file(METAINFO),
      file('/usr/share/doc/ivlora/changelog.gz'),
      file('/usr/share/doc/ivlora/copyright'),
      ...ICON_SIZES.map((s) => file(`/usr/share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png`)),
      file(`/usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`),
      file('/usr/share/man/man1/ivlora.1.gz'),
    ].sort();
    assert.deepEqual(listed, expected);

    // Each picture is drawn at the size its folder names.
    for (const s of ICON_SIZES) {
      const png = readFileSync(join(root, `/usr/share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png`));
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [s, s], `the ${s} x ${s} icon`);
    }
  });

  it('has a menu entry and AppStream data that validate and agree with the program', () => {
    for (const [cmd, args] of [
      ['desktop-file-validate', [join(root, DESKTOP)]],
      ['appstreamcli', ['validate', '--no-net', join(root, METAINFO)]],
    ]) {
      const r = run(cmd, args);
      assert.equal(r.status, 0, `${cmd}:\n${r.stdout}${r.stderr}`);
    }

    const entry = desktopKeys(readFileSync(join(root, DESKTOP), 'utf8'));
    assert.equal(entry.Exec, 'ivlora');
    assert.equal(entry.Icon, APP_ID);
    assert.equal(entry.StartupWMClass, 'Ivlora');
    for (const key of ['Name', 'GenericName', 'Comment', 'Categories', 'Keywords']) assert.ok(entry[key], key);

    const meta = readFileSync(join(root, METAINFO), 'utf8');
    assert.match(meta, new RegExp(`<id>${APP_ID}</id>`));
    assert.match(meta, new RegExp(`<launchable type="desktop-id">${APP_ID}.desktop</launchable>`));
    assert.match(meta, /<binary>ivlora<\/binary>/);
    assert.match(meta, /<content_rating type="oars-1\.1"\s*\/>/);

    // One version everywhere: the build's, the program's, the package's and
    // the newest release the software centres show.
    const version = /project\(ivlora VERSION (\S+)/.exec(readFileSync(join(ROOT, 'CMakeLists.txt'), 'utf8'))[1];
    assert.equal(/kVersion = "([^"]+)"/.exec(readFileSync(join(ROOT, 'config/app_config.h'), 'utf8'))[1], version);
    assert.equal(field('Version'), version);
    assert.equal(/<release version="([^"]+)"/.exec(meta)[1], version);
  });

  it('depends on the libraries it links and the programs it starts, and recommends the emoji font', () => {
    const depends = field('Depends').split(/,\s*/);
    for (const p of ['libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libdbusmenu-glib4', 'libsqlite3-0', 'libsodium23', 'libcurl4']) {
      assert.ok(depends.some((d) => d.split(' ')[0] === p), `Depends names ${p}: ${depends.join(', ')}`);
    }
    // gsettings (the notification banners) and xdg-open, xdg-mime (links).
    assert.ok(depends.includes('libglib2.0-bin'));
    assert.ok(depends.includes('xdg-utils'));
    assert.equal(field('Recommends'), 'fonts-noto-color-emoji');
  });

  it("resolves its dependencies on this system (apt-get's simulated install)", () => {
    const r = run('apt-get', ['install', '--simulate', '--no-install-recommends', DEB]);
    assert.equal(r.status, 0, `apt-get:\n${r.stdout}${r.stderr}`);
    assert.match(r.stdout, /^Inst ivlora |ivlora is already the newest version/m);
  });

  it('has its updater off: the program holds no release address', () => {
    // A build whose updater may run carries the address of the release
    // manifest, "…/latest.json", even while it lacks a key.
    assert.ok(!readFileSync(join(root, PROGRAM)).includes('latest.json'));
  });
});

describe('the packaged program, run from the package', { skip: noPackage || missingDesktop() }, () => {
  let root;
  let home;
  let stopDesktop;
  let watcher;
  let runs = [];
  before(() => {
    root = mkdtempSync(join(tmpdir(), 'ivlora-deb-'));
    execFileSync('dpkg-deb', ['-x', DEB, root]);
  });
  afterEach(async () => {
    for (const r of runs) await r.stop();
    watcher?.stop();
    await stopDesktop?.();
    home?.remove();
    runs = [];
    home = stopDesktop = watcher = undefined;
  });
  after(() => root && rmSync(root, { recursive: true, force: true }));

  it('starts, registers its tray icon, shows its window and pages, runs once and quits from the tray', async () => {
    const binary = join(root, PROGRAM);
    home = await Home.create({ privateDisplay: true });
    stopDesktop = await startDesktop(home);
    watcher = await startWatcher(home);
    // Started through a link of another name, as launchers may: the window
    // class stays the one the menu entry names.
    const link = join(home.root, 'reminders');
    symlinkSync(binary, link);
    const first = launch(home, [], { binary: link });
    runs.push(first);

    const item = await waitFor(() => watcher.registrations[0], { what: 'the tray icon to register', timeout: 30000 });
    assert.equal(busctl(home, ['get-property', item.name, item.path, ITEM, 'Id']).data, 'pavix-tray');
    const menuPath = busctl(home, ['get-property', item.name, item.path, ITEM, 'Menu']).data;

    // The main window, of the class the menu entry names, with its page
    // painted: the brand mark in the top bar among many colours.
    const main = await waitForMainWindow(home, first.pid);
    const wmClass = execFileSync('xprop', ['-id', main.id, 'WM_CLASS'], { env: home.env(), encoding: 'utf8' });
    const entry = desktopKeys(readFileSync(join(root, DESKTOP), 'utf8'));
    assert.match(wmClass, new RegExp(`= "ivlora", "${entry.StartupWMClass}"$`, 'm'));
    await waitFor(
      () => {
        const img = grab(home, main.id);
        return spot(img, brandViolet, { x: 0, y: 0, width: 120, height: 100 }).count >= 200 && colourCount(img) > 500;
      },
      { what: 'the main page painted', timeout: 30000 },
    );

    // The card window's page, through the tray menu.
    trayClick(home, 'Show Test Notification', item.name, menuPath);
    const card = await shownWindow(home, first.pid, 'Ivlora reminder');
    await waitFor(() => colourCount(grab(home, card.id)) > 100, { what: 'the test card painted', timeout: 30000 });

    // A second start hands over to the running one and ends.
    const second = launch(home, [], { binary });
    runs.push(second);
    await waitFor(() => second.code !== undefined, { what: 'the second start to end', timeout: 20000 });
    assert.equal(second.code, 0, second.stderr);
    assert.equal(watcher.registrations.length, 1);

    trayClick(home, 'Quit Ivlora', item.name, menuPath);
    await waitFor(() => first.code !== undefined, { what: 'the program to quit', timeout: 20000 });
    assert.equal(first.code, 0, first.stderr);
    assert.equal(home.read('running.marker'), null, 'a quit through the normal exit');
  });
});
