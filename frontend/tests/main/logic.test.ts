// The main window's pure helpers: dates, quiet hours, schedule lines,
// toasts, shortcuts, milestones and reload coalescing.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { createCoalescer } from '../../src/main/frame/coalesce';
import { shortcutFor } from '../../src/main/frame/shortcuts';
import {
  ACTION_TOAST_MS,
  ERROR_TOAST_MS,
  INFO_TOAST_MS,
  KEPT_PIECE_MAX,
  pathPieces,
  quotedPieces,
  toastLifetime,
  withToast,
  withoutToast,
  type Toast,
} from '../../src/main/frame/toasts';
import { addDays, dateFromKey, localDateKey, startOfWeek, weekdayIndex } from '../../src/main/shared/dates';
import { inQuietHours, quietUntil } from '../../src/main/shared/quiet';
import { scheduleSummary } from '../../src/main/shared/schedule';
import { toggleWeekday } from '../../src/main/shared/controls';
import { milestoneWords } from '../../src/main/topbar/milestones';
import { drawnRanges } from '../../src/main/today/logic';
import { makeReminder, makeSettings } from './fixtures';

// Day arithmetic must hold on the days the clocks change, in zones that
// change on different dates.
describe.each([
  ['Europe/Berlin', '2026-03-29', '2026-10-25'],
  ['America/New_York', '2026-03-08', '2026-11-01'],
])('dates in %s', (zone, springDay, autumnDay) => {
  const before = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    process.env.TZ = before;
  });

  it('keys moments by their local day, zero-padded', () => {
    expect(localDateKey(new Date(2026, 0, 5, 0, 0))).toBe('2026-01-05');
    expect(localDateKey(new Date(2026, 11, 31, 23, 59, 59))).toBe('2026-12-31');
    expect(localDateKey(new Date(2026, 8, 9, 12).getTime())).toBe('2026-09-09');
  });

  it.each([
    ['spring', springDay],
    ['autumn', autumnDay],
  ])('steps over the %s change one calendar day at a time', (_season, day) => {
    const prev = addDays(day, -1);
    const next = addDays(day, 1);
    expect(addDays(prev, 1)).toBe(day);
    expect(addDays(day, 1)).toBe(next);
    expect(addDays(next, -2)).toBe(prev);
    // The zone is in force: the clock changes on this very day.
    const midnight = dateFromKey(day);
    const noon = new Date(midnight);
    noon.setHours(12);
    expect(noon.getTimezoneOffset()).not.toBe(midnight.getTimezoneOffset());
    expect(midnight.getHours()).toBe(0);
    expect(localDateKey(dateFromKey(day))).toBe(day);
    // The day is a Sunday everywhere the change falls on it.
    expect(weekdayIndex(day)).toBe(6);
    expect(startOfWeek(day)).toBe(addDays(day, -6));
  });

  it('draws a one-time date and quiet hours the same on the day the clocks change', () => {
    const [, month, dayOfMonth] = springDay.split('-').map(Number);
    const once = makeReminder({ recurrenceType: 'once', scheduledDate: springDay, scheduledTimes: ['09:00'] });
    expect(scheduleSummary(once, makeSettings())).toBe(`Once · Sun, Mar ${dayOfMonth} · 9:00 AM`);
    expect(month).toBe(3);
    const quiet = makeSettings({ quietEnabled: true, quietStart: '22:00', quietEnd: '07:00' });
    // 03:30 exists on both change days in both zones; 06:59 is still quiet.
    expect(quietUntil(quiet, new Date(2026, 2, dayOfMonth, 3, 30))).toBe('07:00');
    expect(quietUntil(quiet, new Date(2026, 2, dayOfMonth, 7, 0))).toBeUndefined();
  });

  it.each([
    ['2026-12-30', 3, '2027-01-02'],
    ['2028-02-28', 1, '2028-02-29'],
    ['2027-02-28', 1, '2027-03-01'],
    ['2026-03-01', -1, '2026-02-28'],
    ['2026-01-01', 365, '2027-01-01'],
  ])('%s plus %i days is %s', (key, n, want) => {
    expect(addDays(key, n)).toBe(want);
  });

  it('starts weeks on Monday', () => {
    expect(weekdayIndex('2026-12-14')).toBe(0);
    expect(weekdayIndex('2026-12-20')).toBe(6);
    expect(startOfWeek('2026-12-20')).toBe('2026-12-14');
    expect(startOfWeek('2026-12-14')).toBe('2026-12-14');
    expect(startOfWeek('2027-01-01')).toBe('2026-12-28');
  });
});

describe('inQuietHours', () => {
  const quiet = (start: string, end: string, enabled = true) =>
    makeSettings({ quietEnabled: enabled, quietStart: start, quietEnd: end });
  it.each([
    ['22:00', '07:00', '23:30', true],
    ['22:00', '07:00', '06:59', true],
    ['22:00', '07:00', '22:00', true],
    ['22:00', '07:00', '00:00', true],
    ['22:00', '07:00', '07:00', false],
    ['22:00', '07:00', '21:59', false],
    ['13:00', '14:00', '13:00', true],
    ['13:00', '14:00', '13:59', true],
    ['13:00', '14:00', '14:00', false],
    ['13:00', '14:00', '12:59', false],
    ['07:00', '07:00', '07:00', false],
    ['07:00', '07:00', '03:00', false],
  ])('%s–%s at %s: %s', (start, end, time, want) => {
    expect(inQuietHours(time, quiet(start, end))).toBe(want);
  });

  it('is never inside while switched off', () => {
    expect(inQuietHours('23:30', quiet('22:00', '07:00', false))).toBe(false);
  });

  it('tells the end of quiet hours only while they hold now', () => {
    const s = quiet('22:00', '07:00');
    expect(quietUntil(s, new Date(2026, 11, 18, 23, 15))).toBe('07:00');
    expect(quietUntil(s, new Date(2026, 11, 18, 7, 0))).toBeUndefined();
  });
});

describe('scheduleSummary', () => {
  const off = makeSettings({ workingEnabled: false });
  const on = makeSettings({ workingEnabled: true, workingStart: '09:00', workingEnd: '17:30', workingDays: [0, 1, 2, 3, 4] });
  it.each([
    ['weekly weekends', { recurrenceType: 'weekly', recurrenceDays: [6, 5], scheduledTimes: ['10:00'] }, off, 'Weekends · 10:00 AM'],
    ['weekly weekdays', { recurrenceType: 'weekly', recurrenceDays: [4, 0, 1, 2, 3], scheduledTimes: ['08:30'] }, off, 'Weekdays · 8:30 AM'],
    ['weekly every day', { recurrenceType: 'weekly', recurrenceDays: [0, 1, 2, 3, 4, 5, 6], scheduledTimes: [] }, off, 'Every day · no time set'],
    ['weekly some days', { recurrenceType: 'weekly', recurrenceDays: [2, 0], scheduledTimes: ['13:00', '18:00'] }, off, 'Mon, Wed · 1:00 PM, 6:00 PM'],
    ['daily, four times', { recurrenceType: 'daily', scheduledTimes: ['09:00', '12:00', '15:00', '18:00'] }, off, 'Daily · 9:00 AM, 12:00 PM +2 more'],
    ['daily, three times', { recurrenceType: 'daily', scheduledTimes: ['09:00', '12:00', '15:00'] }, off, 'Daily · 9:00 AM, 12:00 PM, 3:00 PM'],
    ['once without date', { recurrenceType: 'once', scheduledDate: null, scheduledTimes: [] }, off, 'Once · No date · no time set'],
    ['once with date', { recurrenceType: 'once', scheduledDate: '2026-12-24', scheduledTimes: ['18:00'] }, off, 'Once · Thu, Dec 24 · 6:00 PM'],
    ['interval, hours off', { recurrenceType: 'interval', intervalMinutes: 90 }, off, 'Every 1 h 30 min · 8:00 AM–8:00 PM'],
    ['interval, empty minutes', { recurrenceType: 'interval', intervalMinutes: null }, off, 'Every 1 h · 8:00 AM–8:00 PM'],
    ['interval, working hours', { recurrenceType: 'interval', intervalMinutes: 45 }, on, 'Every 45 min · working hours (9:00 AM–5:30 PM, weekdays)'],
    ['interval, working hours, own days', { recurrenceType: 'interval', intervalMinutes: 45, recurrenceDays: [5, 6] }, on, 'Every 45 min · working hours (9:00 AM–5:30 PM, weekends)'],
    ['interval, half a window', { recurrenceType: 'interval', intervalMinutes: 30, windowStart: '10:00', windowEnd: null }, off, 'Every 30 min · 8:00 AM–8:00 PM'],
    ['interval, own window', { recurrenceType: 'interval', intervalMinutes: 120, windowStart: '10:00', windowEnd: '16:00' }, on, 'Every 2 h · 10:00 AM–4:00 PM'],
    ['interval, own window and days', { recurrenceType: 'interval', intervalMinutes: 60, windowStart: '10:00', windowEnd: '16:00', recurrenceDays: [1, 3] }, on, 'Every 1 h · 10:00 AM–4:00 PM, Tue, Thu'],
  ] as const)('%s', (_name, fields, settings, want) => {
    const r = makeReminder({ scheduledTimes: [], recurrenceDays: [], ...(fields as object) });
    expect(scheduleSummary(r, settings)).toBe(want);
  });
});

describe('toasts', () => {
  const t = (id: number, over: Partial<Toast> = {}): Toast => ({ id, text: `t${id}`, tone: 'info', ...over });

  it('keeps the newest three, oldest first', () => {
    let list: Toast[] = [];
    for (const id of [1, 2, 3]) list = withToast(list, t(id));
    expect(list.map((x) => x.id)).toEqual([1, 2, 3]);
    list = withToast(list, t(4));
    expect(list.map((x) => x.id)).toEqual([2, 3, 4]);
    expect(withoutToast(list, 3).map((x) => x.id)).toEqual([2, 4]);
    expect(withoutToast(list, 9)).toBe(list);
  });

  it.each([
    ['an action', { action: { label: 'Undo', run: () => {} } }, ACTION_TOAST_MS, 6500],
    ['an error with an action', { tone: 'error' as const, action: { label: 'Undo', run: () => {} } }, ACTION_TOAST_MS, 6500],
    ['an error', { tone: 'error' as const }, ERROR_TOAST_MS, 5200],
    ['a plain toast', {}, INFO_TOAST_MS, 2800],
  ])('lives long enough for %s', (_name, over, constant, ms) => {
    expect(toastLifetime(t(1, over))).toBe(ms);
    expect(constant).toBe(ms);
  });

  // Kept pieces stay on one line and may end it after their slash.
  const long = 'x'.repeat(KEPT_PIECE_MAX + 1);
  it.each([
    ['plain text', 'History cleared', [['History cleared', false]]],
    [
      'a path after words',
      'Saved to /home/me/Downloads/ivlora-backup-20260614-0900.json',
      [
        ['Saved to ', false],
        ['/', true],
        ['home/', true],
        ['me/', true],
        ['Downloads/', true],
        ['ivlora-backup-20260614-0900.json', true],
      ],
    ],
    [
      'a path between words, ending in a slash',
      "Couldn't write to /tmp/a-b/ just now.",
      [
        ["Couldn't write to ", false],
        ['/', true],
        ['tmp/', true],
        ['a-b/', true],
        [' just now.', false],
      ],
    ],
    ['a name too long for one line', `/${long}/x`, [['/', true], [`${long}/`, false], ['x', true]]],
  ])('cuts %s after each slash', (_name, text, pieces) => {
    const got = pathPieces(text);
    expect(got.map((p) => [p.text, p.keep])).toEqual(pieces);
    expect(got.map((p) => p.text).join('')).toBe(text);
  });
});

describe('quotedPieces', () => {
  it.each([
    ['no quotes', 'Saved', [['Saved', false]]],
    ['a title first', '“اشرب الماء” is resting', [['“', false], ['اشرب الماء', true], ['” is resting', false]]],
    ['a title last', 'Deleted “Walk 2”', [['Deleted “', false], ['Walk 2', true], ['”', false]]],
    ['two titles', '“a” and “b”', [['“', false], ['a', true], ['” and “', false], ['b', true], ['”', false]]],
    ['an empty title', 'Deleted “”', [['Deleted “', false], ['', true], ['”', false]]],
    ['an unclosed quote', 'Deleted “Walk', [['Deleted “Walk', false]]],
  ])('splits %s', (_name, text, pieces) => {
    const got = quotedPieces(text);
    expect(got.map((p) => [p.text, p.quoted])).toEqual(pieces);
    expect(got.map((p) => p.text).join('')).toBe(text);
  });
});

describe('shortcutFor', () => {
  const press = (key: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean }> = {}) =>
    shortcutFor({ key, ctrlKey: true, metaKey: false, altKey: false, ...mods });
  it.each([
    ['1', { kind: 'route', route: 'today' }],
    ['2', { kind: 'route', route: 'reminders' }],
    ['3', { kind: 'route', route: 'focus' }],
    ['4', { kind: 'route', route: 'progress' }],
    ['5', { kind: 'route', route: 'settings' }],
    [',', { kind: 'route', route: 'settings' }],
    ['n', { kind: 'new' }],
    ['N', { kind: 'new' }],
    ['w', { kind: 'close' }],
    ['W', { kind: 'close' }],
    ['6', undefined],
    ['x', undefined],
  ])('Ctrl+%s', (key, want) => {
    expect(press(key)).toEqual(want);
  });

  it('takes Meta like Ctrl, and nothing with Alt or without a modifier', () => {
    expect(press('1', { ctrlKey: false, metaKey: true })).toEqual({ kind: 'route', route: 'today' });
    expect(press('1', { altKey: true })).toBeUndefined();
    expect(press('n', { ctrlKey: false })).toBeUndefined();
  });
});

describe('milestoneWords', () => {
  it.each([
    [1, 0, 'Our first day together'],
    [2, 5, 'Our first day together'],
    [3, 0, 'Three days together'],
    [7, 0, 'One week together'],
    [14, 0, 'Two weeks together'],
    [30, 0, 'One month together'],
    [60, 0, 'Two months together'],
    [100, 0, '100 days together'],
    [180, 0, 'Half a year together'],
    [364, 0, 'Half a year together'],
    [365, 0, 'One whole year together'],
    [729, 0, 'One whole year together'],
    [730, 0, '2 years together'],
    [1095, 0, '3 years together'],
  ])('day %i gives %s', (days, done, headline) => {
    expect(milestoneWords(days, done).headline).toBe(headline);
  });

  it('speaks of the years in the note too, and of a rhythm once something was done', () => {
    expect(milestoneWords(1095, 0).note.startsWith('3 years of small breaks')).toBe(true);
    expect(milestoneWords(3, 1).note).toContain('already building a rhythm');
    expect(milestoneWords(3, 0).note).toContain("Whenever you're ready");
  });
});

describe('toggleWeekday', () => {
  it.each([
    [[], 3, [3]],
    [[4, 1], 2, [1, 2, 4]],
    [[0, 2, 5], 2, [0, 5]],
  ])('%j toggling %i gives %j', (days, day, want) => {
    expect(toggleWeekday(days, day)).toEqual(want);
  });
});

describe('reload coalescing', () => {
  it('runs once, 120 ms after the last of a burst', () => {
    vi.useFakeTimers();
    const run = vi.fn();
    const c = createCoalescer(120, run);
    for (let i = 0; i < 5; i++) {
      c.trigger();
      vi.advanceTimersByTime(50);
    }
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(69);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
    c.trigger();
    c.cancel();
    vi.advanceTimersByTime(500);
    expect(run).toHaveBeenCalledTimes(1);
  });
});

describe('drawnRanges of the day row (108 px a column, 2 more each side, the last always)', () => {
  it.each([
    ['the view alone', 1000, 1080, 540, null, [[8, 17], [999, 1000]]],
    ['the start of the row', 1000, 0, 540, null, [[0, 7], [999, 1000]]],
    ['the end of the row', 20, 1620, 540, null, [[13, 20]]],
    ['a row shorter than the view', 3, 0, 1080, null, [[0, 3]]],
    ['a row one column longer than the view', 10, 0, 540, null, [[0, 7], [9, 10]]],
    ['an empty row', 0, 0, 1080, 0, []],
    ['the focus inside the view', 1000, 1080, 540, 12, [[8, 17], [999, 1000]]],
    ['the focus at the view’s edge', 1000, 1080, 540, 16, [[8, 18], [999, 1000]]],
    ['the focus far before the view', 1000, 1080, 540, 0, [[0, 2], [8, 17], [999, 1000]]],
    ['the focus far after the view', 1000, 1080, 540, 500, [[8, 17], [499, 502], [999, 1000]]],
    ['the focus on the last item', 1000, 1080, 540, 999, [[8, 17], [998, 1000]]],
  ] as const)('%s', (_name, count, left, width, focused, want) => {
    expect(drawnRanges(count, left, width, 108, 2, focused)).toEqual(want);
  });
});

