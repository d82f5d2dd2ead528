// The Today screen with the fake shell: heading, notices, the card on
// screen, the next reminder and the day strip's drag.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AgendaItem, NotifyCard, NotifySnapshot } from '../../src/lib/types';
import { makeReminder, makeSettings, makeStats, mainShell, mountMain, settle } from './fixtures';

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

  it('builds nothing from a poll that brings the same cards, and shows a changed answer', async () => {
    let cards = [card('a', 'Stretch')];
    const shell = mainShell({ reminders: [makeReminder({ id: 1, nextFireAt: sec('2026-12-16T11:00:00') })] });
    shell.on('notify_peek', () => peek(cards));
    await mountMain(shell);
    const live = screen.getByRole('region', { name: 'On your screen now' });
    const title = within(live).getByText('Stretch');

    const parse = vi.spyOn(JSON, 'parse');
    const polls = shell.callsOf('notify_peek').length;
    shell.emit('pavix://data-changed');
    await settle();
    expect(shell.callsOf('notify_peek').length).toBe(polls + 1);
    expect(parse).not.toHaveBeenCalled();
    expect(within(live).getByText('Stretch')).toBe(title);

    cards = [card('a', 'Stretch'), card('b', 'Rest your eyes')];
    shell.emit('pavix://data-changed');
    await settle();
    parse.mockRestore();
    const now = screen.getByRole('region', { name: 'On your screen now' });
    expect(now.textContent).toContain('newest of 2');
    expect(within(now).getByText('Rest your eyes')).toBeTruthy();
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

  // Said as the reminder's tile says it.
  it.each([
    ['one-time', { recurrenceType: 'once', lastFiredAt: sec('2026-12-16T09:50:00'), nextFireAt: null }],
    ['daily', { recurrenceType: 'daily', nextFireAt: sec('2026-12-17T09:00:00') }],
  ] as const)('puts a snoozed %s reminder up next when it comes back first, and says it is snoozed', async (_n, over) => {
    const snoozed = makeReminder({ id: 1, title: 'Call Mum', snoozedUntil: sec('2026-12-16T10:10:00'), ...over });
    const later = makeReminder({ id: 2, title: 'Stretch', nextFireAt: sec('2026-12-16T11:00:00') });
    await mountMain(mainShell({ reminders: [later, snoozed] }));
    const next = screen.getByRole('region', { name: 'Up next' });
    expect(within(next).getByRole('heading', { name: 'Call Mum' })).toBeTruthy();
    expect(within(next).getByText(/^Snoozed · /).textContent).toBe('Snoozed · 10:10 AM');
    expect(next.textContent).toContain('10:10AM');
  });

  it('says when the reminder up next comes, when no snooze brings it', async () => {
    await mountMain(mainShell({ reminders: [makeReminder({ id: 2, title: 'Stretch', nextFireAt: sec('2026-12-16T10:10:00') })] }));
    expect(screen.getByRole('region', { name: 'Up next' }).textContent).toContain('Up next · in 10 min');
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

  describe('a long day row', () => {
    // `done` items done in the night, then the rest still to come, one a minute from 10:00.
    const dayOf = (count: number, done: number) =>
      Array.from({ length: count }, (_, i) =>
        item(i + 1, i < done ? 'done' : 'upcoming', new Date(new Date('2026-12-16T00:00:00').getTime() + (i < done ? i : 600 + i - done) * 60_000).toISOString()),
      );
    const mountDay = (count: number, done: number) =>
      mountMain(mainShell({ reminders: [makeReminder({ id: 1, nextFireAt: sec('2026-12-16T10:00:00') })], agenda: dayOf(count, done) }));
    const strip = () => document.querySelector('.strip') as HTMLElement;
    const drawn = () => [...strip().querySelectorAll('.strip-col:not(.strip-add)')];
    const focusedTitle = () => document.activeElement?.querySelector('.strip-title')?.textContent ?? document.activeElement?.getAttribute('aria-label');
    // What Tab and Shift+Tab do in a browser: the next focusable control in document order.
    const tab = (back = false) => {
      const all = [...document.querySelectorAll<HTMLElement>('button:not([disabled]), input, [tabindex]:not([tabindex="-1"])')];
      const at = all.indexOf(document.activeElement as HTMLElement);
      act(() => all[at + (back ? -1 : 1)].focus());
    };

    it('of a thousand items draws only the columns near the view, from the item before the first open one', async () => {
      const COUNT = 1000;
      const DONE = 400;
      await mountDay(COUNT, DONE);
      expect(drawn().length).toBeLessThanOrEqual(40);
      expect(within(strip()).getByText(`Item ${DONE}`)).toBeTruthy();
      expect(within(strip()).queryByText('Item 1')).toBeNull();
      // The row keeps the width of every column, drawn or not.
      const gaps = [...strip().querySelectorAll<HTMLElement>('.strip-gap')].map((g) => parseFloat(g.style.width) + 10);
      expect(gaps.reduce((a, b) => a + b, 0) / 108 + drawn().length).toBe(COUNT);
      for (const el of drawn()) expect(el.getAttribute('aria-setsize')).toBe(String(COUNT));
      const first = drawn().find((el) => el.textContent?.includes(`Item ${DONE}`))!;
      expect(first.getAttribute('aria-posinset')).toBe(String(DONE));
      expect(first.querySelector('button')!.title).toBe('You marked it done.');
    });

    it('reaches every item with Tab and Shift+Tab, in the order of the day', async () => {
      // Far more than are drawn at once, and few enough to walk through quickly.
      const COUNT = 150;
      const DONE = 60;
      await mountDay(COUNT, DONE);
      act(() => screen.getByRole('button', { name: 'All Reminders' }).focus());
      tab();
      // Entering the row lands on the first column in view, not one drawn beyond its edge.
      expect(focusedTitle()).toBe(`Item ${DONE}`);
      const seen: string[] = [];
      for (let i = 1; i < DONE; i++) {
        tab(true);
        seen.push(focusedTitle()!);
      }
      expect(seen).toEqual(Array.from({ length: DONE - 1 }, (_, i) => `Item ${DONE - 1 - i}`));
      seen.length = 0;
      for (let i = 1; i < COUNT; i++) {
        tab();
        seen.push(focusedTitle()!);
      }
      expect(seen).toEqual(Array.from({ length: COUNT - 1 }, (_, i) => `Item ${i + 2}`));
      tab();
      expect(focusedTitle()).toBe('Add reminder');
      // Wherever the focus went, the row stays small.
      expect(drawn().length).toBeLessThanOrEqual(40);
    });

    it('is entered from Add reminder, backwards, at its last item', async () => {
      await mountDay(60, 0);
      act(() => screen.getByRole('button', { name: 'Add reminder' }).focus());
      const seen: string[] = [];
      for (let i = 0; i < 3; i++) {
        tab(true);
        seen.push(focusedTitle()!);
      }
      expect(seen).toEqual(['Item 60', 'Item 59', 'Item 58']);
      expect(drawn().length).toBeLessThanOrEqual(40);
    });

    // Far beyond the columns drawn for the row's start; and amid them, with
    // so many new ones that it moves past them.
    it.each([
      [50, 3],
      [30, 12],
    ])('keeps the focus on item %i when a reload brings %i items before it', async (at, added) => {
      const COUNT = 60;
      const shell = mainShell({ reminders: [makeReminder({ id: 1, nextFireAt: sec('2026-12-16T10:00:00') })], agenda: dayOf(COUNT, 20) });
      await mountMain(shell);
      act(() => screen.getByRole('button', { name: 'All Reminders' }).focus());
      tab();
      expect(focusedTitle()).toBe('Item 20');
      for (let i = 20; i < at; i++) tab();
      expect(focusedTitle()).toBe(`Item ${at}`);
      // Reminders made elsewhere, done in the night, come before it.
      const early = Array.from({ length: added }, (_, i) => ({
        ...item(101 + i, 'done', new Date(new Date('2026-12-16T00:00:30').getTime() + i * 60_000).toISOString()),
        title: `Early ${i + 1}`,
      }));
      shell.on('agenda_today', () => [...early, ...dayOf(COUNT, 20)].sort((a, b) => a.at - b.at));
      act(() => shell.emit('pavix://data-changed'));
      await waitFor(() => expect(shell.callsOf('agenda_today')).toHaveLength(2));
      await settle();
      expect(drawn()[0].getAttribute('aria-setsize')).toBe(String(COUNT + added));
      expect(focusedTitle()).toBe(`Item ${at}`);
      tab(true);
      expect(focusedTitle()).toBe(`Item ${at - 1}`);
      tab();
      tab();
      expect(focusedTitle()).toBe(`Item ${at + 1}`);
    });
  });
});

describe('Today notices with the keyboard', () => {
  const pausedUntil = sec('2026-12-16T15:00:00');
  const quiet = { quietEnabled: true, quietStart: '09:00', quietEnd: '11:00' };
  const missed = [item(1, 'missed')];
  const press = (el: HTMLElement) => {
    el.focus();
    fireEvent.click(el);
  };

  // Each way takes its notice away with the focused control; the focus goes
  // to the notice now in its place, else to the screen.
  it.each([
    ['Resume, a missed notice below', { pausedUntil }, missed, ['Resume'], 'Got It'],
    ['Resume, alone', { pausedUntil }, [], ['Resume'], 'MAIN'],
    ['Resume from the Change menu', { pausedUntil }, missed, ['Change', 'Resume'], 'Got It'],
    ['End Quiet Hours', quiet, missed, ['End Quiet Hours'], 'Got It'],
    ['Got It', {}, missed, ['Got It'], 'MAIN'],
    ['Not Now on the support notice, a missed notice above', {}, missed, ['Not Now'], 'Got It'],
    ['I Already Did on the support notice', {}, [], ['I Already Did'], 'MAIN'],
  ] as const)('%s', async (title, settings, agenda, steps, landing) => {
    // Seen long enough ago for the support notice to show.
    if (title.includes('support')) localStorage.setItem('ivlora-support', JSON.stringify({ firstSeen: 0, hideUntil: 0, done: false }));
    const shell = mainShell({ reminders: [makeReminder({ id: 1 })], agenda: [...agenda], settings });
    shell.on('pause', () => {
      // The back end tells every window about the change before it answers.
      shell.emit('pavix://settings-changed', makeSettings({ ...settings, pausedUntil: null }));
      return null;
    });
    await mountMain(shell);
    for (const name of steps) {
      press(screen.getByRole(name === steps[0] ? 'button' : 'menuitem', { name }));
      await settle(10);
    }
    expect(screen.queryByRole('button', { name: steps[0] })).toBeNull();
    const a = document.activeElement as HTMLElement;
    expect(a.tagName === 'MAIN' ? 'MAIN' : a.textContent?.trim()).toBe(landing);
  });
});
