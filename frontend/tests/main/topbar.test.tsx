// The top bar's actions, the letters and the first-launch order.
import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { eventNames } from '../../src/lib/bridge';
import type { JourneyReply, UpdateStatus } from '../../src/lib/types';
import { updatePillLabel } from '../../src/main/topbar/TopBar';
import { clockMidMinute, makeSettings, mainShell, mountMain, settle } from './fixtures';

const journey = (over: Partial<JourneyReply> = {}): JourneyReply => ({
  firstDay: '2026-11-18',
  daysTogether: 30,
  letter: 30,
  remindersDone: 1234,
  daysShowedUp: 28,
  bestStreak: 12,
  focusMinutes: 300,
  focusSessions: 1,
  topReminder: 'Drink water',
  topReminderCount: 1,
  ...over,
});

const update = (over: Partial<UpdateStatus> = {}): UpdateStatus => ({
  state: 'available',
  current: '1.1.0',
  version: '1.2.0',
  notes: null,
  progress: null,
  error: null,
  ...over,
});

const offline = () => vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);

afterEach(() => localStorage.clear());

describe('pause menu', () => {
  // Tomorrow at 8:00 by the clock the tests run on: a fixed date would be
  // in the past on later days, and the top bar would end the pause.
  const tomorrowAtEight = (() => {
    const d = new Date();
    d.setDate(d.getDate() + 1);
    d.setHours(8, 0, 0, 0);
    return d.getTime() / 1000;
  })();

  it('pauses until tomorrow at 8:00 AM when working hours are off, then reloads', async () => {
    clockMidMinute();
    const shell = mainShell({ settings: { workingEnabled: false } });
    shell.on('pause', () => makeSettings({ pausedUntil: tomorrowAtEight }));
    await mountMain(shell);
    fireEvent.click(screen.getByRole('button', { name: 'Reminders on' }));
    const menu = screen.getByRole('menu', { name: 'Pause reminders for' });
    const rows = within(menu).getAllByRole('menuitem');
    expect(rows.map((r) => r.textContent)).toEqual(['30 Minutes', '1 Hour', '2 Hours', 'Until Tomorrow8:00 AM']);
    expect(within(menu).queryByText('Resume')).toBeNull();
    fireEvent.click(rows[3]);
    await settle();
    expect(shell.callsOf('pause')).toEqual([{ length: 'tomorrow' }]);
    expect(screen.getByRole('status').textContent).toBe('Paused until 8:00 AM.');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(shell.callsOf('list_reminders')).toHaveLength(2);
  });

  it('offers Resume while paused and says so when chosen', async () => {
    const until = Date.now() / 1000 + 3600;
    const shell = mainShell({ settings: { pausedUntil: until } });
    shell.on('pause', () => makeSettings({ pausedUntil: null }));
    await mountMain(shell);
    const pill = screen.getByRole('button', { name: /^Paused until / });
    expect(pill.getAttribute('title')).toBe('Change or end the pause');
    fireEvent.click(pill);
    const menu = screen.getByRole('menu');
    expect(within(menu).getByRole('separator')).toBeTruthy();
    fireEvent.click(within(menu).getByRole('menuitem', { name: 'Resume' }));
    await settle();
    expect(shell.callsOf('pause')).toEqual([{ length: 'resume' }]);
    expect(screen.getByRole('status').textContent).toBe('Reminders resumed.');
  });

  it('notices within 30 s that a pause has ended, and keeps no clock without one', async () => {
    vi.useFakeTimers();
    // The re-check falls on the half minutes of the clock.
    vi.setSystemTime(new Date('2026-12-16T10:00:00'));
    const until = Math.floor(Date.now() / 1000) + 40;
    await mountMain(mainShell({ settings: { pausedUntil: until } }));
    expect(screen.getByRole('button', { name: /^Paused until / })).toBeTruthy();
    await act(async () => {
      vi.advanceTimersByTime(30_000);
    });
    expect(screen.queryByRole('button', { name: 'Reminders on' })).toBeNull();
    await act(async () => {
      vi.advanceTimersByTime(30_000);
    });
    expect(screen.getByRole('button', { name: 'Reminders on' })).toBeTruthy();
    // The hour's letter check, and one timer for the minute's reload and
    // Today's clock and card poll, are the only timers left.
    expect(vi.getTimerCount()).toBe(2);
  });

  it('shows only the error when pausing fails, and does not reload', async () => {
    clockMidMinute();
    const shell = mainShell();
    shell.on('pause', () => {
      throw 'The pause could not be saved.';
    });
    await mountMain(shell);
    fireEvent.click(screen.getByRole('button', { name: 'Reminders on' }));
    fireEvent.click(screen.getByRole('menuitem', { name: '1 Hour' }));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('The pause could not be saved.');
    expect(screen.queryByRole('status')).toBeNull();
    expect(shell.callsOf('list_reminders')).toHaveLength(1);
  });

  it('is driven by the keyboard: arrows wrap, Escape closes and returns', async () => {
    await mountMain();
    const pill = screen.getByRole('button', { name: 'Reminders on' });
    fireEvent.click(pill);
    const rows = screen.getAllByRole('menuitem');
    expect(document.activeElement).toBe(rows[0]);
    fireEvent.keyDown(rows[0], { key: 'ArrowUp' });
    expect(document.activeElement).toBe(rows[3]);
    fireEvent.keyDown(rows[3], { key: 'ArrowDown' });
    expect(document.activeElement).toBe(rows[0]);
    fireEvent.keyDown(rows[0], { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(pill);
    fireEvent.click(pill);
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it.each([
    ['succeeds', () => makeSettings({ pausedUntil: Date.now() / 1000 + 3600 })],
    ['fails', () => Promise.reject('The pause could not be saved.')],
  ])('gives the focus back to the pill after a row is chosen and the pause %s', async (_name, answer) => {
    const shell = mainShell().on('pause', answer);
    await mountMain(shell);
    const pill = screen.getByRole('button', { name: 'Reminders on' });
    pill.focus();
    fireEvent.click(pill);
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    const row = screen.getByRole('menuitem', { name: '2 Hours' });
    expect(document.activeElement).toBe(row);
    fireEvent.click(row);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(pill);
    await settle();
    expect(shell.callsOf('pause')).toEqual([{ length: '120' }]);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: /^(Reminders on|Paused until )/ }));
  });
});

describe('letters', () => {
  it('shows the envelope for a milestone and opens its letter', async () => {
    const shell = mainShell();
    let reply = journey();
    shell.on('journey', () => reply);
    await mountMain(shell);
    const envelope = screen.getByRole('button', { name: 'A message from Ivlora. Open the letter.' });
    reply = journey({ letter: null });
    fireEvent.click(envelope);
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'A message from Ivlora' });
    expect(dialog.textContent).toContain('Day 30 with Ivlora');
    expect(dialog.textContent).toContain('One month together');
    expect(within(dialog).getByRole('list', { name: "What you've done since November 18, 2026" }).textContent).toContain(
      '1,234reminders done',
    );
    expect(dialog.textContent).toContain('Since November 18, 2026. Your favourite: “Drink water”, done 1 time. 1 focus session finished.');
    expect(shell.callsOf('update_settings').at(-1)).toMatchObject({ settings: { lastLetter: 30 } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Thanks, Ivlora' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('button', { name: /Open the letter/ })).toBeNull();
  });

  it('tells a new user when the figures will come', async () => {
    const shell = mainShell();
    shell.on('journey', () => journey({ letter: 3, remindersDone: 0, focusMinutes: 0, topReminder: null }));
    await mountMain(shell);
    fireEvent.click(screen.getByRole('button', { name: /Open the letter/ }));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('Three days together');
    expect(dialog.textContent).toContain('Together since November 18, 2026. Your first tick will show up here next time.');
    expect(within(dialog).queryByRole('list')).toBeNull();
  });

  it('keeps the envelope back until the consent is answered, and after a failed read', async () => {
    const shell = mainShell({ settings: { usageChoice: 'unset' } });
    shell.on('journey', () => journey());
    await mountMain(shell);
    expect(screen.queryByRole('button', { name: /Open the letter/, hidden: true })).toBeNull();
    shell.on('journey', () => {
      throw 'no';
    });
    fireEvent.click(screen.getByRole('button', { name: 'Allow' }));
    act(() => shell.emit(eventNames.dataChanged));
    await settle();
    expect(screen.queryByRole('button', { name: /Open the letter/ })).toBeNull();
  });

  it('greets a first launch with the welcome letter, then the consent', async () => {
    const shell = mainShell({ settings: { welcomeShown: false, usageChoice: 'unset' } });
    await mountMain(shell);
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(screen.getByRole('dialog', { name: 'A message from Ivlora' })).toBeTruthy();
    expect(screen.getByRole('dialog').textContent).toContain("Hi, I'm Ivlora");
    fireEvent.click(screen.getByRole('button', { name: "Let's Begin" }));
    await settle();
    expect(shell.callsOf('update_settings').at(-1)).toMatchObject({ settings: { welcomeShown: true } });
    expect(screen.getByRole('dialog', { name: 'Help make Ivlora better' })).toBeTruthy();
    expect(localStorage.getItem('ivlora-tour')).toBe('pending');
  });
});

describe('welcome letter when saving fails', () => {
  it('still closes, and the consent waits for a start that saved it', async () => {
    const shell = mainShell({ settings: { welcomeShown: false, usageChoice: 'unset' } });
    const refuse = () => {
      throw 'The database is locked.';
    };
    shell.on('update_settings', refuse).on('get_settings', refuse);
    await mountMain(shell);
    fireEvent.click(screen.getByRole('button', { name: "Let's Begin" }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('alert').textContent).toBe('The database is locked.');
  });
});

describe('update pill', () => {
  it.each([
    [null, undefined],
    [update({ state: 'none' }), undefined],
    [update({ state: 'error', error: 'x' }), undefined],
    [update(), 'Update'],
    [update({ state: 'downloading', progress: null }), 'Updating…'],
    [update({ state: 'downloading', progress: 0.376 }), '37%'],
    [update({ state: 'installing' }), 'Restarting…'],
  ])('%j reads %s', (status, label) => {
    expect(updatePillLabel(status)).toBe(label);
  });

  it('shows nothing, and no error, while the updater does not answer', async () => {
    await mountMain();
    expect(screen.queryByRole('button', { name: /Update/ })).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('follows the update event and installs; a failure is an error toast', async () => {
    const shell = mainShell();
    shell.on('update_install', () => {
      throw 'The download was damaged.';
    });
    await mountMain(shell);
    act(() => shell.emit(eventNames.update, update()));
    const pill = screen.getByRole('button', { name: 'Update' });
    expect(pill.getAttribute('title')).toBe('Update to 1.2.0 and restart');
    fireEvent.click(pill);
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('The download was damaged.');
    act(() => shell.emit(eventNames.update, update({ state: 'downloading', progress: 0.5 })));
    expect((screen.getByRole('button', { name: '50%' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('shows an update announced while its first read is answered', async () => {
    const shell = mainShell();
    // The event goes out as the read is served: only a page already
    // listening gets it.
    shell.on('update_status', () => {
      shell.emit(eventNames.update, update());
      return update({ state: 'idle', version: null });
    });
    await mountMain(shell);
    expect(screen.getByRole('button', { name: 'Update' })).toBeTruthy();
  });

  it('does not try to install offline', async () => {
    offline();
    const shell = mainShell();
    shell.on('update_status', () => update());
    await mountMain(shell);
    fireEvent.click(screen.getByRole('button', { name: 'Update' }));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe("You're offline. Connect to the internet to update.");
    expect(shell.callsOf('update_install')).toHaveLength(0);
  });
});

describe('support', () => {
  it('opens the support page online and says why not offline', async () => {
    const { shell } = await mountMain();
    const button = screen.getByRole('button', { name: 'Support Ivlora' });
    expect(button.getAttribute('title')).toBe('Support Ivlora: buy me a coffee');
    fireEvent.click(button);
    await settle();
    expect(shell.callsOf('open_support')).toHaveLength(1);
    offline();
    fireEvent.click(button);
    await settle();
    expect(screen.getByRole('status').textContent).toBe("You're offline. Connect to the internet to reach Ko-fi.");
    expect(shell.callsOf('open_support')).toHaveLength(1);
  });
});
