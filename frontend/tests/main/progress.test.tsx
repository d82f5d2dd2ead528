// The Progress screen against the fake shell.
import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { HistoryEntry, StatsDay } from '../../src/lib/types';
import { mainShell, makeReminder, makeStats, mountMain, settle } from './fixtures';

const days: StatsDay[] = ['2026-06-08', '2026-06-09', '2026-06-10', '2026-06-11', '2026-06-12', '2026-06-13', '2026-06-14'].map(
  (date, i) => ({ date, done: i === 6 ? 2 : i === 2 ? 1 : 0, dismissed: 0, snoozed: 0, missed: 0, focusMinutes: 0, focusSessions: 0 }),
);

// Berlin summer time: local hour = UTC hour + 2.
const at = (day: number, hour: number) => Date.UTC(2026, 5, day, hour - 2) / 1000;

function entry(id: number, over: Partial<HistoryEntry>): HistoryEntry {
  return {
    id, reminderId: 1, title: 'Drink water', scheduledAt: at(14, 9), displayedAt: null, actedAt: null,
    snoozedUntil: null, snoozeCount: 0, status: 'done', ...over,
  };
}

async function openProgress(history: HistoryEntry[] | (() => never), statsOver = {}) {
  const shell = mainShell({
    reminders: [makeReminder({ id: 1, title: 'Drink water' }), makeReminder({ id: 2, title: 'Stretch', gradientId: 'mint' })],
    stats: makeStats({ days, todayDone: 2, todayTotal: 4, todayPercent: 50, weekFocusMinutes: 25, weekFocusSessions: 1, ...statsOver }),
  });
  shell.on('recent_history', typeof history === 'function' ? history : () => history);
  const view = await mountMain(shell);
  act(() => {
    fireEvent.keyDown(window, { key: '4', ctrlKey: true });
  });
  await settle();
  return view;
}

describe('progress', () => {
  it('draws the week figures, the heat map and favourites from the history', async () => {
    const { shell } = await openProgress([
      entry(5, { reminderId: 2, title: 'Stretch', actedAt: at(14, 9) }),
      entry(4, { reminderId: 1, actedAt: at(14, 8) }),
      entry(3, { reminderId: 1, actedAt: at(10, 23) }),
      entry(2, { reminderId: 99, title: 'Gone', status: 'missed' }),
      entry(1, { reminderId: 1, status: 'snoozed', snoozedUntil: at(14, 10) }),
    ]);
    expect(shell.callsOf('recent_history')).toEqual([{ limit: 200 }]);
    expect(screen.getByText('You looked after yourself 3 times')).toBeTruthy();
    expect(screen.getByRole('img', { name: 'Today 50% done' })).toBeTruthy();
    expect(screen.getByText('25 min · 1 session')).toBeTruthy();
    expect(screen.getByRole('group', { name: 'Done reminders this week by day and time. 3 in total.' })).toBeTruthy();
    expect(screen.getByRole('img', { name: 'Today, 9 AM: 1 done' })).toBeTruthy();
    expect(screen.getByRole('img', { name: 'Today, 11 AM: 0 done' })).toBeTruthy();
    expect(screen.getAllByText('Today').length).toBeGreaterThan(0);
    expect(document.querySelectorAll('.heat-cell[title="1 done"]')).toHaveLength(3);
    expect(document.querySelectorAll('.heat-cell.heat-l4')).toHaveLength(3);
    // Favourites: Drink water twice, then Stretch.
    const bars = Array.from(document.querySelectorAll('.favourite-title')).map((e) => e.textContent);
    expect(bars).toEqual(['Drink water', 'Stretch']);
    expect(screen.getByLabelText('2 times')).toBeTruthy();
    // Lately: a deleted reminder's dot is grey-blue, a snooze names its time.
    expect(screen.getByText('Gone')).toBeTruthy();
    expect(screen.getByText(/^Snoozed · 10:00/)).toBeTruthy();
    expect(screen.getByText('Missed').getAttribute('title')).toBe('Ivlora was closed or your computer was asleep.');
  });

  it('with nothing done shows the empty pictures and still lists other entries', async () => {
    await openProgress([entry(1, { status: 'dismissed' })], { days: days.map((d) => ({ ...d, done: 0 })) });
    expect(screen.getByText('Your first tick is waiting')).toBeTruthy();
    expect(screen.getByText('No favourites yet')).toBeTruthy();
    expect(screen.getByText('Skipped')).toBeTruthy();
    expect(document.querySelectorAll('.heat-cell.heat-l0')).toHaveLength(49);
  });

  it('a failing history keeps the statistics cards', async () => {
    await openProgress(() => {
      throw 'database is locked';
    });
    expect(screen.getByText('Days you showed up')).toBeTruthy();
    expect(screen.getByText('Nothing yet')).toBeTruthy();
  });

  it('reads the history again on a data change that leaves the statistics as they were', async () => {
    const { shell } = await openProgress([]);
    expect(screen.getByText('Nothing yet')).toBeTruthy();
    // A quiet-hours entry counts in no statistic.
    shell.on('recent_history', () => [entry(7, { title: 'Stretch', reminderId: 2, status: 'suppressed' })]);
    act(() => shell.emit('pavix://data-changed'));
    await act(async () => {
      await new Promise((r) => setTimeout(r, 150));
    });
    await settle();
    expect(screen.getByText('Quiet time')).toBeTruthy();
    expect(screen.queryByText('Nothing yet')).toBeNull();
  });

  it('reads the history again when the statistics are reloaded', async () => {
    const { shell } = await openProgress([]);
    // A reload without a data event (the window shown again) that brings
    // other statistics.
    shell.on('get_stats', () => makeStats({ days, todayDone: 3 }));
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await settle();
    expect(shell.callsOf('recent_history').length).toBe(2);
  });
});
