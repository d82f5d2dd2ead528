// The Today screen with the fake shell: heading, notices, the card on
// screen, the next reminder and the day strip's drag.
import { fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AgendaItem, NotifyCard, NotifySnapshot } from '../../src/lib/types';
import { makeReminder, makeStats, mainShell, mountMain, settle } from './fixtures';

const sec = (iso: string) => new Date(iso).getTime() / 1000;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-12-16T10:00:00'));
  localStorage.clear();
});

const item = (reminderId: number, status: string, at = '2026-12-16T09:00:00'): AgendaItem => ({
  reminderId, title: `Item ${reminderId}`, categoryId: 2, gradientId: null, kind: 'single', at: sec(at), status,
  doneCount: 0, totalCount: 0, intervalMinutes: null, nextAt: null, icon: null,
});

const card = (key: string, title: string): NotifyCard => ({
  key, kind: 'reminder', historyId: 1, reminderId: 1, title, body: '', icon: 'bell', categoryName: null, gradientId: 'sky',
  scheduledAt: 0, snoozeMinutes: 10, snoozeCount: 0, late: false, primary: null, canSnooze: true, canDismiss: true,
});

const peek = (items: NotifyCard[]): NotifySnapshot => ({
  items, item: items[items.length - 1] ?? null, waiting: 0, theme: 'light', soundEnabled: true, soundVolume: 0.5,
  snoozeOptions: [5, 10], gentleSnooze: false, position: 'top-right',
});

describe('Today', () => {
  it('greets a first start with the first-launch picture and Browse Ideas', async () => {
    await mountMain(mainShell());
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe("Good morning, Let's add your first reminder");
    expect(screen.getByRole('button', { name: 'Browse Ideas' })).toBeTruthy();
    expect(screen.getByText('Nothing scheduled')).toBeTruthy();
  });

  it('says all is done when every item is finished', async () => {
    const shell = mainShell({ reminders: [makeReminder({ id: 1 })], agenda: [item(1, 'done'), item(2, 'missed')], stats: makeStats({ todayDone: 1, todayTotal: 2 }) });
    await mountMain(shell);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toContain("You're all set for today");
    expect(screen.getByText('All done for today')).toBeTruthy();
    expect(screen.getByRole('img', { name: '1 of 2 done today' })).toBeTruthy();
  });

  it('shows the newest card on screen and sends Skip as dismiss for it only', async () => {
    const shell = mainShell({ reminders: [makeReminder({ id: 1, nextFireAt: sec('2026-12-16T11:00:00') })] });
    shell.on('notify_peek', () => peek([card('a', 'Older'), card('b', 'Newest')])).on('notify_action', () => null);
    await mountMain(shell);
    const live = screen.getByRole('region', { name: 'On your screen now' });
    expect(live.textContent).toContain('On your screen now · newest of 2');
    expect(within(live).getByText('Newest')).toBeTruthy();
    fireEvent.click(within(live).getByRole('button', { name: 'Skip' }));
    await settle();
    expect(shell.callsOf('notify_action')).toEqual([{ key: 'b', action: 'dismiss' }]);
    expect(screen.getByText('Skipped this time.')).toBeTruthy();
  });

  it.each([
    ['a one-time reminder waits', 'once', 'Waits until you resume'],
    ['a daily one is skipped', 'daily', 'Skipped while paused'],
  ] as const)('while paused, %s', async (_n, recurrenceType, tag) => {
    const r = makeReminder({ id: 1, recurrenceType, nextFireAt: sec('2026-12-16T14:30:00') });
    await mountMain(mainShell({ reminders: [r], settings: { pausedUntil: sec('2026-12-16T15:00:00') } }));
    expect(screen.getByText(tag)).toBeTruthy();
    expect(screen.getByText(/Taking a breather until 3:00 PM/)).toBeTruthy();
  });

  it('puts a snoozed one-time reminder up next when it comes back first', async () => {
    const snoozed = makeReminder({
      id: 1, title: 'Call Mum', recurrenceType: 'once', lastFiredAt: sec('2026-12-16T09:50:00'), snoozedUntil: sec('2026-12-16T10:10:00'),
    });
    const later = makeReminder({ id: 2, title: 'Stretch', nextFireAt: sec('2026-12-16T11:00:00') });
    await mountMain(mainShell({ reminders: [later, snoozed] }));
    const next = screen.getByRole('region', { name: 'Up next' });
    expect(within(next).getByRole('heading', { name: 'Call Mum' })).toBeTruthy();
    expect(next.textContent).toContain('Up next · in 10 min');
    expect(next.textContent).toContain('10:10AM');
  });

  it('hides the missed notice for the rest of the day, even after a reload', async () => {
    const shell = mainShell({ reminders: [makeReminder()], agenda: [item(1, 'missed'), item(2, 'missed'), item(3, 'missed')] });
    const view = await mountMain(shell);
    fireEvent.click(screen.getByText('3 reminders slipped by while Ivlora was closed or your computer was asleep.').parentElement!.querySelector('button')!);
    expect(screen.queryByText(/slipped by/)).toBeNull();
    expect(localStorage.getItem('pavix.notshown.Wed Dec 16 2026')).toBe('1');
    view.unmount();
    await mountMain(shell);
    expect(screen.queryByText(/slipped by/)).toBeNull();
  });

  it('opens a strip column after a 4 px drag and nothing after a 20 px one', async () => {
    const r = makeReminder({ id: 1, title: 'Sip', nextFireAt: sec('2026-12-16T11:00:00') });
    await mountMain(mainShell({ reminders: [r], agenda: [item(1, 'upcoming', '2026-12-16T11:00:00')] }));
    const strip = document.querySelector('.strip') as HTMLElement;
    const column = within(strip).getByText('Item 1').closest('button')!;
    const drag = (dx: number) => {
      fireEvent.pointerDown(strip, { button: 0, pointerType: 'mouse', clientX: 100, pointerId: 1 });
      fireEvent.pointerMove(strip, { pointerType: 'mouse', clientX: 100 + dx, pointerId: 1 });
      fireEvent.pointerUp(strip, { pointerType: 'mouse', clientX: 100 + dx, pointerId: 1 });
      fireEvent.click(column);
    };
    drag(20);
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    drag(4);
    await settle();
    expect(screen.getByRole('dialog', { name: 'Edit reminder' })).toBeTruthy();
  });
});
