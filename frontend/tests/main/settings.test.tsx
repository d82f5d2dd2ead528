// The Settings screen and the reminder chooser against the fake shell.
import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CONTACT_EMAIL } from '../../src/lib/bridge';
import type { Settings } from '../../src/lib/types';
import { type FakeShell } from '../fakeShell';
import type { ScreenProps } from '../../src/main/frame/nav';
import { dropFocus, mainShell, makeReminder, mountMain, settle } from './fixtures';

// Today stands in only as the chooser's opener.
vi.mock('../../src/main/today/TodayScreen', () => ({
  TodayScreen: ({ nav }: ScreenProps) => (
    <button type="button" onClick={nav.openChooser}>
      Browse Ideas
    </button>
  ),
}));

let clipboard: { writeText: ReturnType<typeof vi.fn> };

beforeEach(() => {
  localStorage.clear();
  clipboard = { writeText: vi.fn(() => Promise.resolve()) };
  Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
});
afterEach(() => localStorage.clear());

async function openSettings(section: string, shell: FakeShell = mainShell()) {
  localStorage.setItem('pavix.settings.section', section);
  const view = await mountMain(shell);
  act(() => {
    fireEvent.keyDown(window, { key: '5', ctrlKey: true });
  });
  await settle();
  return view;
}

const sentSettings = (shell: FakeShell) => shell.callsOf('update_settings').map((a) => a.settings as Settings);

describe('sections', () => {
  it('opens the remembered section and remembers a new choice', async () => {
    await openSettings('data');
    expect(screen.getByText('Export your data')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /^Schedule/ }));
    expect(localStorage.getItem('pavix.settings.section')).toBe('schedule');
    expect(screen.getByText('Pause all reminders')).toBeTruthy();
  });

  it('falls back to On screen for an unknown value', async () => {
    await openSettings('junk');
    expect(screen.getByRole('radiogroup', { name: 'Notification position' })).toBeTruthy();
  });
});

describe('on screen', () => {
  it.each([
    ['Notification position', { notificationPosition: 'top-right' }, 'Top right', 'ArrowDown', 'Bottom left', { notificationPosition: 'bottom-left' }],
    ['Default snooze', { defaultSnooze: 15 }, '15 min', 'ArrowRight', '20 min', { defaultSnooze: 20 }],
  ] as const)('chooses the %s with the arrows, the choices being one Tab stop', async (name, settings, chosen, key, next, sent) => {
    const shell = mainShell({ settings });
    await openSettings('screen', shell);
    const group = screen.getByRole('radiogroup', { name });
    const stops = () => within(group).getAllByRole('radio').filter((r) => r.tabIndex === 0).map((r) => r.getAttribute('aria-label'));
    expect(stops()).toEqual([chosen]);
    const from = within(group).getByRole('radio', { name: chosen });
    from.focus();
    fireEvent.keyDown(from, { key });
    await settle();
    expect(sentSettings(shell).at(-1)).toMatchObject(sent);
    expect(stops()).toEqual([next]);
    expect(document.activeElement).toBe(within(group).getByRole('radio', { name: next }));
  });

  it.each([
    [true, 'Where reminders float on your screen.'],
    [false, 'On this desktop, the desktop decides where reminders and the focus timer appear.'],
  ])('says who places the windows (the program: %s)', async (placesWindows, hint) => {
    await openSettings('screen', mainShell({ boot: { placesWindows } }));
    const row = screen.getByText('Position').closest('.settings-row') as HTMLElement;
    expect(within(row).getByText(hint)).toBeTruthy();
    // The choices stay: they hold again on a desktop that places windows.
    expect(screen.getByRole('radiogroup', { name: 'Notification position' })).toBeTruthy();
  });
});

describe('a slider dragged while settings change elsewhere', () => {
  // A drag is one input event per step; the back end answers each send
  // only when the test says so.
  const drag = (steps: number) => {
    const slider = screen.getByRole('slider', { name: 'Horizontal margin' });
    for (let i = 1; i <= steps; i++) fireEvent.change(slider, { target: { value: String(2 * i) } });
  };
  /** Settings at the slider's start; the sends wait for the test's answer. A pause ends in an hour. */
  const startDragging = async () => {
    const shell = mainShell({ settings: { notificationMarginX: 0 } });
    await openSettings('screen', shell);
    return { shell, held: shell.hold('update_settings'), until: Math.floor(Date.now() / 1000) + 3600 };
  };

  it('sends thirty steps as the first and the last, and the last value is stored', async () => {
    const { shell, held } = await startDragging();
    drag(30);
    await settle();
    expect(held).toHaveLength(1);
    await act(async () => held[0].resolve(sentSettings(shell)[0]));
    await settle();
    expect(held).toHaveLength(2);
    await act(async () => held[1].resolve(sentSettings(shell)[1]));
    await settle();
    expect(sentSettings(shell).map((s) => s.notificationMarginX)).toEqual([2, 60]);
    expect((screen.getByRole('slider', { name: 'Horizontal margin' }) as HTMLInputElement).value).toBe('60');
  });

  it('a pause from the tray in the middle of the drag shows at once and survives it', async () => {
    const { shell, held, until } = await startDragging();
    drag(10);
    await settle();
    // The tray's pause, stored and told to every window while the first step is on its way.
    const paused = { ...sentSettings(shell)[0], notificationMarginX: 0, pausedUntil: until };
    act(() => shell.emit('pavix://settings-changed', paused));
    expect(screen.getByRole('button', { name: /Paused until/ })).toBeTruthy();
    drag(20);
    // The first step is answered as stored before the pause.
    await act(async () => held[0].resolve(sentSettings(shell)[0]));
    await settle();
    expect(held).toHaveLength(2);
    expect(sentSettings(shell)[1]).toMatchObject({ notificationMarginX: 40, pausedUntil: until });
    await act(async () => held[1].resolve(sentSettings(shell)[1]));
    await settle();
    expect(screen.getByRole('button', { name: /Paused until/ })).toBeTruthy();
    expect(sentSettings(shell).every((s, i) => i === 0 || s.pausedUntil === until)).toBe(true);
  });

  it('the pause also holds when the reply of the step before it comes after its event', async () => {
    const { shell, held, until } = await startDragging();
    drag(1);
    await settle();
    const first = sentSettings(shell)[0];
    // The back end stored the step and told every window, then the tray's
    // pause came and was told too, all before the step's own reply arrived.
    act(() => shell.emit('pavix://settings-changed', first));
    act(() => shell.emit('pavix://settings-changed', { ...first, pausedUntil: until }));
    drag(5);
    await act(async () => held[0].resolve(first));
    await settle();
    expect(screen.getByRole('button', { name: /Paused until/ })).toBeTruthy();
    expect(sentSettings(shell)[1]).toMatchObject({ notificationMarginX: 10, pausedUntil: until });
  });
});

describe('schedule', () => {
  it('sends working hours only while the start comes before the end', async () => {
    const { shell } = await openSettings('schedule');
    fireEvent.change(screen.getByLabelText('Working hours start'), { target: { value: '18:00' } });
    await settle();
    expect(sentSettings(shell)).toEqual([]);
    expect(screen.getByRole('alert').textContent).toBe('End time must be after the start time.');
    fireEvent.change(screen.getByLabelText('Working hours end'), { target: { value: '19:00' } });
    await settle();
    expect(sentSettings(shell).map((s) => [s.workingStart, s.workingEnd])).toEqual([['18:00', '19:00']]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('refuses to take away the last working day', async () => {
    const { shell } = await openSettings('schedule', mainShell({ settings: { workingDays: [2] } }));
    fireEvent.click(screen.getByRole('button', { name: 'Wed' }));
    await settle();
    expect(sentSettings(shell)).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Fri' }));
    await settle();
    expect(sentSettings(shell).map((s) => s.workingDays)).toEqual([[2, 4]]);
  });
});

describe('backup import', () => {
  const choose = (file: File) => {
    const input = screen.getByTestId('backup-file') as HTMLInputElement;
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    fireEvent.change(input);
  };
  const json = (value: unknown, name = 'ivlora-backup-20260614-0900.json') =>
    new File([JSON.stringify(value)], name, { type: 'application/json' });

  it.each([
    ['another app', json({ app: 'Other', schemaVersion: 3 }), "That doesn't look like an Ivlora backup. Nothing was changed."],
    ['a version as text', json({ app: 'Ivlora', schemaVersion: '3' }), "That doesn't look like an Ivlora backup. Nothing was changed."],
    ['not JSON', new File(['<html>'], 'x.json'), "That doesn't look like an Ivlora backup. Nothing was changed."],
  ])('refuses %s without calling the back end', async (_n, file, text) => {
    const { shell } = await openSettings('data');
    choose(file);
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(shell.callsOf('import_data')).toEqual([]);
  });

  it('refuses a 70 MB file before reading it', async () => {
    const { shell } = await openSettings('data');
    const big = new File(['{}'], 'big.json');
    Object.defineProperty(big, 'size', { value: 70 * 1000 * 1000 });
    choose(big);
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('That file is too big to be an Ivlora backup.');
    expect(shell.callsOf('import_data')).toEqual([]);
  });

  it('confirms, restores, reloads and reports the count; the file name is text', async () => {
    const { shell } = await openSettings('data');
    shell.on('import_data', () => 3);
    const doc = { app: 'Ivlora', schemaVersion: 3, reminders: [] };
    choose(json(doc, '<b>mine</b>.json'));
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'Restore this backup?' });
    expect(within(dialog).getByText('<b>mine</b>.json').tagName).toBe('B');
    const reloadsBefore = shell.callsOf('list_reminders').length;
    fireEvent.click(within(dialog).getByRole('button', { name: 'Replace Everything' }));
    await settle();
    expect(shell.callsOf('import_data')).toEqual([{ json: JSON.stringify(doc) }]);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('Backup restored: 3 reminders.')).toBeTruthy();
    expect(shell.callsOf('list_reminders').length).toBeGreaterThan(reloadsBefore);
  });

  it('shows the back end refusal and closes the dialog', async () => {
    const { shell } = await openSettings('data');
    shell.on('import_data', () => {
      throw 'This backup is from a newer version of Ivlora.';
    });
    choose(json({ app: 'Ivlora', schemaVersion: 9 }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Replace Everything' }));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('This backup is from a newer version of Ivlora.');
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('data actions', () => {
  it('export shows the written path', async () => {
    const { shell } = await openSettings('data');
    shell.on('export_data', () => '/home/me/Downloads/ivlora-backup-20260614-0900.json');
    fireEvent.click(screen.getByRole('button', { name: 'Export' }));
    await settle();
    const toast = screen.getByRole('status');
    expect(toast.textContent).toBe('Saved to /home/me/Downloads/ivlora-backup-20260614-0900.json');
    // The path may wrap after each slash, and nowhere inside a folder's name.
    const kept = [...toast.querySelectorAll('.toast-keep')];
    expect(kept.map((k) => k.textContent)).toEqual(['/', 'home/', 'me/', 'Downloads/', 'ivlora-backup-20260614-0900.json']);
    expect(kept.slice(0, -1).every((k) => k.nextSibling?.nodeName === 'WBR')).toBe(true);
  });

  it('reset asks first, and only one confirmation is open at a time', async () => {
    const { shell } = await openSettings('data');
    fireEvent.click(screen.getByRole('button', { name: 'Clear History' }));
    fireEvent.click(screen.getByRole('button', { name: 'Reset Ivlora…' }));
    expect(screen.getAllByRole('button', { name: 'Cancel' })).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Reset Everything' }));
    await settle();
    expect(shell.callsOf('reset_all')).toEqual([{}]);
    expect(shell.callsOf('clear_history')).toEqual([]);
    expect(screen.getByText('Ivlora was reset')).toBeTruthy();
  });
});

describe('data actions pressed twice', () => {
  it.each([
    ['Clear History', 'Clear History', 'clear_history'],
    ['Reset Ivlora…', 'Reset Everything', 'reset_all'],
  ])('%s sends one command while the first is on its way', async (ask, confirm, command) => {
    const { shell } = await openSettings('data');
    const held = shell.hold(command);
    fireEvent.click(screen.getByRole('button', { name: ask }));
    const button = screen.getByRole('button', { name: confirm }) as HTMLButtonElement;
    fireEvent.click(button);
    fireEvent.click(button);
    await settle();
    expect(shell.callsOf(command)).toHaveLength(1);
    expect(button.disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(true);
    held[0].resolve(null);
    await settle();
    expect(screen.queryByRole('button', { name: 'Cancel' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: ask }));
    expect((screen.getByRole('button', { name: confirm }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('data actions with the keyboard', () => {
  const press = (name: string) => {
    const button = screen.getByRole('button', { name });
    button.focus();
    fireEvent.click(button);
  };
  const focused = () => document.activeElement?.textContent?.trim();

  // Asking, cancelling and confirming each take away the pressed button.
  it.each([
    ['Clear History', 'Clear History', 'clear_history'],
    ['Reset Ivlora…', 'Reset Everything', 'reset_all'],
  ])('%s: the focus goes to Cancel when asking, and back to the button after cancelling or confirming', async (ask, confirm, command) => {
    const { shell } = await openSettings('data');
    shell.on(command, () => null);
    press(ask);
    expect(focused()).toBe('Cancel');
    press('Cancel');
    expect(focused()).toBe(ask);
    press(ask);
    const held = shell.hold(command);
    press(confirm);
    await settle();
    // The webview lets go of a focused button once it is disabled.
    dropFocus();
    expect(document.activeElement).toBe(document.body);
    held[0].resolve(null);
    await settle();
    expect(shell.callsOf(command)).toHaveLength(1);
    expect(focused()).toBe(ask);
    expect(document.activeElement?.closest('.main-area')).toBeTruthy();
  });

  it('asking for the other confirmation moves the focus to its Cancel', async () => {
    await openSettings('data');
    press('Clear History');
    press('Reset Ivlora…');
    expect(screen.getAllByRole('button', { name: 'Cancel' })).toHaveLength(1);
    expect(focused()).toBe('Cancel');
    expect(screen.getByRole('button', { name: 'Reset Everything' })).toBeTruthy();
  });
});

describe('app section', () => {
  it('counts crash notes and offers to clear them', async () => {
    const shell = mainShell();
    shell.on('crash_notes', () => '== 2026-06-01 10:00 Ivlora 1.1.0\n<img src=x onerror=alert(1)>\n\n== 2026-06-02 Ivlora 1.1.0\nend\n');
    await openSettings('app', shell);
    expect(screen.getByText(/^Ivlora did not close normally 2 times\./)).toBeTruthy();
    expect(document.querySelector('img[src="x"]')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    await settle();
    expect(shell.callsOf('crash_notes_clear')).toEqual([{}]);
    expect(screen.queryByText('Crash notes')).toBeNull();
  });

  it('clearing the crash notes with the keyboard leaves the focus on the control before them, not on Quit', async () => {
    const shell = mainShell();
    shell.on('crash_notes', () => '== 2026-06-01 10:00 Ivlora 1.1.0\nend\n');
    await openSettings('app', shell);
    const clear = screen.getByRole('button', { name: 'Clear' });
    clear.focus();
    fireEvent.click(clear);
    await settle();
    expect(screen.queryByText('Crash notes')).toBeNull();
    expect(document.activeElement?.closest('.settings-row')?.textContent).toContain('Contact the developer');
  });

  it('without a mail app copies the address and offers to copy it again', async () => {
    const shell = mainShell();
    shell.on('contact_developer', () => {
      throw 'no-mail-app';
    });
    await openSettings('app', shell);
    fireEvent.click(screen.getByRole('button', { name: 'Write an email' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Email app' }));
    await settle();
    expect(shell.callsOf('contact_developer')).toEqual([{ via: 'app' }]);
    expect(clipboard.writeText).toHaveBeenCalledWith(CONTACT_EMAIL);
    expect(screen.getByText(`No email app is set up, so the address is copied: ${CONTACT_EMAIL}`)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Copy address' }));
    await settle();
    expect(clipboard.writeText).toHaveBeenCalledTimes(2);
  });

  it.each([
    [{ state: 'error', error: 'The download failed.', version: '1.2.0' }, 'Update Now'],
    [{ state: 'error', error: 'The download failed.', version: null }, 'Check for Updates'],
  ])('an update error offers %#', async (status, button) => {
    const shell = mainShell();
    shell.on('update_status', () => ({ current: '1.1.0', notes: null, progress: null, ...status }));
    await openSettings('app', shell);
    expect(screen.getByText('Version 1.1.0')).toBeTruthy();
    expect(screen.getByText('The download failed.')).toBeTruthy();
    expect(screen.getByRole('button', { name: button })).toBeTruthy();
  });

  it('names the desktop and the tray, not a Mac or a menu bar', async () => {
    await openSettings('app');
    expect(screen.getByText("System follows your desktop's light or dark setting.")).toBeTruthy();
    expect(screen.getByText('Open straight to the tray without showing this window.')).toBeTruthy();
    const pane = document.querySelector('main')!.textContent!;
    expect(pane).not.toMatch(/\bMac\b|menu bar/);
  });

  it('release notes are text', async () => {
    const shell = mainShell();
    shell.on('update_status', () => ({ state: 'available', current: '1.1.0', version: '1.2.0', notes: '<img src=y>', progress: null, error: null }));
    await openSettings('app', shell);
    expect(screen.getByText('Ivlora 1.2.0 is ready.').tagName).toBe('B');
    expect(screen.getByText(/<img src=y>/)).toBeTruthy();
    expect(document.querySelector('img[src="y"]')).toBeNull();
  });
});

describe('reminder chooser', () => {
  const reminders = [
    makeReminder({ id: 1, title: 'Drink water', enabled: false, nextFireAt: Date.UTC(2026, 5, 15, 9) / 1000 }),
    makeReminder({ id: 2, title: 'Stretch', categoryId: 1, enabled: false, nextFireAt: Date.UTC(2026, 5, 15, 7, 30) / 1000 }),
    makeReminder({ id: 3, title: 'Eyes', categoryId: null, enabled: false, nextFireAt: Date.UTC(2026, 5, 15, 11) / 1000 }),
  ];

  async function openChooser(list = reminders) {
    const shell = mainShell({ reminders: list });
    const state = new Map(list.map((r) => [r.id, r]));
    shell.on('set_reminder_enabled', (a) => {
      const r = { ...state.get(a.id as number)!, enabled: a.enabled as boolean };
      state.set(r.id, r);
      return r;
    });
    shell.on('list_reminders', () => [...state.values()]);
    const view = await mountMain(shell);
    fireEvent.click(screen.getByRole('button', { name: 'Browse Ideas' }));
    await settle();
    return view;
  }

  it('switches three reminders on and names the first to fire', async () => {
    const { shell } = await openChooser();
    const dialog = screen.getByRole('dialog', { name: 'Choose your reminders' });
    expect(within(dialog).getByText('Step 1 of 2')).toBeTruthy();
    expect(within(dialog).getByText('Other')).toBeTruthy();
    for (const title of ['Drink water', 'Stretch', 'Eyes']) fireEvent.click(within(dialog).getByRole('switch', { name: title }));
    expect(within(dialog).getByText('3 on')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Next' }));
    fireEvent.click(screen.getByRole('button', { name: 'Finish' }));
    await settle(10);
    expect(shell.callsOf('set_reminder_enabled')).toEqual([
      { id: 1, enabled: true },
      { id: 2, enabled: true },
      { id: 3, enabled: true },
    ]);
    const last = sentSettings(shell).at(-1)!;
    expect(last.onboarded).toBe(true);
    expect(screen.getByText('3 reminders on. Next: Stretch at 9:30 AM.')).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('finishing with none on says so', async () => {
    await openChooser();
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    fireEvent.click(screen.getByRole('button', { name: 'Finish' }));
    await settle(10);
    expect(screen.getByText('No reminders on. Choose some any time from Reminders.')).toBeTruthy();
  });

  it('skipping writes only onboarded', async () => {
    const { shell } = await openChooser();
    fireEvent.click(screen.getByRole('switch', { name: 'Eyes' }));
    fireEvent.click(screen.getByRole('button', { name: 'Skip for Now' }));
    await settle();
    expect(shell.callsOf('set_reminder_enabled')).toEqual([]);
    const sent = sentSettings(shell);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toEqual({ ...sent[0], onboarded: true });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('step 2 refuses an end before the start', async () => {
    await openChooser();
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    fireEvent.change(screen.getByLabelText('End'), { target: { value: '08:00' } });
    expect(screen.getByRole('button', { name: 'Finish' }).hasAttribute('disabled')).toBe(true);
    expect(screen.getByRole('alert').textContent).toBe('End time must be after the start time.');
  });

  it('step 2 holds Finish back while no working day is chosen', async () => {
    await openChooser();
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    for (const day of ['Mon', 'Tue', 'Wed', 'Thu', 'Fri']) fireEvent.click(screen.getByRole('button', { name: day }));
    expect(screen.getByRole('button', { name: 'Finish' }).hasAttribute('disabled')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Sat' }));
    expect(screen.getByRole('button', { name: 'Finish' }).hasAttribute('disabled')).toBe(false);
  });
});
