import { describe, expect, it } from 'vitest';
import {
  barWidth,
  daysShownUp,
  doneThisWeek,
  favourites,
  heatGrid,
  heatLevel,
  sessionsText,
  slotOfHour,
  weekHeadline,
  weekOf,
} from '../src/main/progress/progressMath';
import type { HistoryEntry, Reminder, StatsDay } from '../src/lib/types';

// The suite runs in Europe/Berlin (see vite.config.ts).
const utc = (y: number, mo: number, d: number, h: number, mi = 0) => Date.UTC(y, mo - 1, d, h, mi) / 1000;

let nextId = 1;
function entry(over: Partial<HistoryEntry>): HistoryEntry {
  return {
    id: nextId++,
    reminderId: 1,
    title: 'Water',
    scheduledAt: 0,
    displayedAt: null,
    actedAt: null,
    snoozedUntil: null,
    snoozeCount: 0,
    status: 'done',
    ...over,
  };
}

function reminder(id: number, title = `R${id}`): Reminder {
  return {
    id, title, description: '', categoryId: null, recurrenceType: 'daily', scheduledDate: null,
    scheduledTimes: [], recurrenceDays: [], intervalMinutes: null, windowStart: null, windowEnd: null,
    gradientId: null, enabled: true, snoozeDuration: null, nextFireAt: null, lastFiredAt: null,
    snoozedUntil: null, icon: null, ringInQuiet: false, createdAt: 0, updatedAt: 0,
  };
}

const dates = (first: number, month: string) =>
  Array.from({ length: 7 }, (_, i) => `2026-${month}-${String(first + i).padStart(2, '0')}`);

/** Where the single counted entry landed, as [slot label index, column]. */
function cellOf(grid: number[][]): Array<[number, number]> {
  const found: Array<[number, number]> = [];
  grid.forEach((row, s) => row.forEach((c, col) => { if (c) found.push([s, col]); }));
  return found;
}

describe('heat map rows', () => {
  it.each([
    [0, 0], [2, 0], [5, 0], [8, 0], [9, 1], [10, 1], [11, 2], [13, 3], [15, 4], [17, 5], [18, 5], [19, 6], [23, 6],
  ])('hour %i goes to row %i', (hour, slot) => {
    expect(slotOfHour(hour)).toBe(slot);
  });
});

describe('heat grid binning', () => {
  const june = dates(8, '06');
  it.each([
    ['08:59 local is Early', utc(2026, 6, 10, 6, 59), [[0, 2]]],
    ['09:00 local is 9 AM', utc(2026, 6, 10, 7, 0), [[1, 2]]],
    ['23:30 local stays on its own day, Evening', utc(2026, 6, 14, 21, 30), [[6, 6]]],
    ['00:30 local belongs to the next day although it is still yesterday in UTC', utc(2026, 6, 9, 22, 30), [[0, 2]]],
    ['02:00 local is Early', utc(2026, 6, 11, 0, 0), [[0, 3]]],
    ['before the first day is left out', utc(2026, 6, 7, 12, 0), []],
    ['after the last day is left out', utc(2026, 6, 15, 12, 0), []],
  ])('%s', (_name, actedAt, cells) => {
    const g = heatGrid([entry({ actedAt })], june);
    expect(cellOf(g.cells)).toEqual(cells);
  });

  it('uses the scheduled time when the entry was never acted on, and counts only done entries', () => {
    const g = heatGrid(
      [
        entry({ scheduledAt: utc(2026, 6, 8, 8) }),
        entry({ scheduledAt: utc(2026, 6, 8, 8), status: 'dismissed' }),
        entry({ scheduledAt: utc(2026, 6, 8, 8), status: 'snoozed' }),
      ],
      june,
    );
    expect(cellOf(g.cells)).toEqual([[1, 0]]);
    expect(g.max).toBe(1);
  });

  it('an empty week still has a largest cell of 1', () => {
    const g = heatGrid([], june);
    expect(g.max).toBe(1);
    expect(g.cells).toHaveLength(7);
    expect(g.cells.every((row) => row.length === 7 && row.every((c) => c === 0))).toBe(true);
  });

  // Clocks go forward at 02:00 on 29 March and back at 03:00 on 25 October.
  it.each([
    ['spring: 03:30 summer time right after the jump', dates(25, '03'), utc(2026, 3, 29, 1, 30), [[0, 4]]],
    ['spring: 23:30 on the day before the jump', dates(25, '03'), utc(2026, 3, 28, 22, 30), [[6, 3]]],
    ['spring: 23:30 summer time on the day of the jump', dates(25, '03'), utc(2026, 3, 29, 21, 30), [[6, 4]]],
    ['autumn: 02:30 in the repeated hour', dates(21, '10'), utc(2026, 10, 25, 1, 30), [[0, 4]]],
    ['autumn: 23:30 winter time stays on the 25th', dates(21, '10'), utc(2026, 10, 25, 22, 30), [[6, 4]]],
    ['autumn: 09:00 winter time on the 26th', dates(21, '10'), utc(2026, 10, 26, 8, 0), [[1, 5]]],
  ])('%s', (_name, week, actedAt, cells) => {
    expect(cellOf(heatGrid([entry({ actedAt })], week).cells)).toEqual(cells);
  });
});

describe('heat levels', () => {
  it.each([
    [0, 3, 0], [1, 3, 2], [2, 3, 3], [3, 3, 4], [1, 1, 4], [1, 8, 1], [5, 8, 3],
  ])('count %i of largest %i is level %i', (count, max, level) => {
    expect(heatLevel(count, max)).toBe(level);
  });
});

describe('week figures', () => {
  const day = (date: string, done: number): StatsDay => ({
    date, done, dismissed: 0, snoozed: 0, missed: 0, focusMinutes: 0, focusSessions: 0,
  });

  it('takes the last seven days and counts the days with something done', () => {
    const days = [day('2026-06-07', 9), ...dates(8, '06').map((d, i) => day(d, i % 2))];
    const week = weekOf(days);
    expect(week.map((d) => d.date)).toEqual(dates(8, '06'));
    expect(doneThisWeek(week)).toBe(3);
    expect(daysShownUp(week)).toBe(3);
  });

  it.each([
    [0, 'Your first tick is waiting'],
    [1, 'You looked after yourself once'],
    [2, 'You looked after yourself 2 times'],
  ])('headline for %i', (n, text) => {
    expect(weekHeadline(n)).toBe(text);
  });

  it.each([
    [0, 0, '0 min · 0 sessions'],
    [25, 1, '25 min · 1 session'],
    [50, 2, '50 min · 2 sessions'],
  ])('focus line %i min, %i sessions', (m, s, text) => {
    expect(sessionsText(m, s)).toBe(text);
  });
});

describe('favourites', () => {
  it('orders by count, ties by first appearance in the newest-first history', () => {
    const history = [
      entry({ reminderId: 2 }), entry({ reminderId: 1 }), entry({ reminderId: 2 }),
      entry({ reminderId: 1 }), entry({ reminderId: 1 }), entry({ reminderId: 2 }),
      entry({ reminderId: 3 }), entry({ reminderId: 3 }), entry({ reminderId: 3 }), entry({ reminderId: 3 }),
    ];
    const list = favourites(history, [reminder(1), reminder(2), reminder(3)]);
    expect(list.map((f) => [f.reminder.id, f.count])).toEqual([[3, 4], [2, 3], [1, 3]]);
  });

  it('skips entries that are not done, without a reminder, or of a deleted reminder; keeps five', () => {
    const history = [
      entry({ reminderId: null }),
      entry({ reminderId: 99 }),
      entry({ reminderId: 1, status: 'missed' }),
      ...[1, 2, 3, 4, 5, 6].map((id) => entry({ reminderId: id })),
    ];
    const list = favourites(history, [1, 2, 3, 4, 5, 6].map((id) => reminder(id)));
    expect(list.map((f) => f.reminder.id)).toEqual([1, 2, 3, 4, 5]);
    expect(list.every((f) => f.count === 1)).toBe(true);
  });

  it('counts done entries from before the week', () => {
    const old = entry({ reminderId: 1, actedAt: utc(2026, 5, 1, 12) });
    expect(favourites([old], [reminder(1)])).toHaveLength(1);
    expect(cellOf(heatGrid([old], dates(8, '06')).cells)).toEqual([]);
  });

  it.each([
    [1, 20, 18], [20, 20, 100], [10, 20, 50], [3, 3, 100],
  ])('bar of %i against %i is %i%% wide', (count, largest, width) => {
    expect(barWidth(count, largest)).toBe(width);
  });
});
