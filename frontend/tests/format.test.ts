import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  formatClock,
  formatCountdown,
  formatLongDate,
  formatMinutes,
  formatShortDate,
  formatSnooze,
  formatTime,
  greeting,
  relativeTime,
  weekdayOfDateKey,
} from '../src/vocabulary/format';

// The test run pins TZ=Europe/Berlin and an en-US locale (vite.config.ts).
const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) =>
  new Date(y, mo - 1, d, h, mi, s);
const unix = (date: Date) => date.getTime() / 1000;
// ICU puts a narrow no-break space before AM/PM; compare on plain spaces.
const plain = (text: string) => text.replace(/\u202f/g, ' ');

afterEach(() => {
  vi.useRealTimers();
});

describe('formatCountdown', () => {
  it.each([
    [0, '00:00'],
    [-1, '00:00'],
    [-60000, '00:00'],
    [1, '00:01'],
    [999, '00:01'],
    [1000, '00:01'],
    [1001, '00:02'],
    [59_999, '01:00'],
    [1_500_000, '25:00'],
    [6_000_000, '100:00'],
  ])('%d ms reads %s', (ms, text) => {
    expect(formatCountdown(ms)).toBe(text);
  });
});

describe('formatMinutes and formatSnooze', () => {
  it.each([
    [5, '5 min', '5 min'],
    [59, '59 min', '59 min'],
    [60, '1 h', '1 h'],
    [90, '1 h 30 min', '1 h 30'],
    [120, '2 h', '2 h'],
    [125, '2 h 5 min', '2 h 5'],
  ])('%d minutes', (minutes, long, short) => {
    expect(formatMinutes(minutes)).toBe(long);
    expect(formatSnooze(minutes)).toBe(short);
  });
});

describe('greeting', () => {
  it.each([
    [0, 0, 'Good night'],
    [4, 59, 'Good night'],
    [5, 0, 'Good morning'],
    [11, 59, 'Good morning'],
    [12, 0, 'Good afternoon'],
    [16, 59, 'Good afternoon'],
    [17, 0, 'Good evening'],
    [21, 59, 'Good evening'],
    [22, 0, 'Good night'],
  ])('at %d:%d', (h, m, text) => {
    expect(greeting(local(2026, 3, 29, h, m))).toBe(text);
  });

  it('uses the current time by default', () => {
    vi.useFakeTimers();
    vi.setSystemTime(local(2026, 6, 1, 9, 30));
    expect(greeting()).toBe('Good morning');
  });
});

describe('relativeTime', () => {
  const now = 1_800_000_000;
  it.each([
    [0, 'in a moment'],
    [44, 'in a moment'],
    [44.4, 'in a moment'],
    [44.5, 'in 1 min'],
    [-44, 'just now'],
    [-45, '1 min ago'],
    [150, 'in 3 min'],
    [-150, '3 min ago'], // minutes are counted on the distance, so 2.5 becomes 3
    [3569, 'in 59 min'],
    [3570, 'in 1 h'],
    [3 * 3600 + 20 * 60, 'in 3 h 20 min'],
    [-(3 * 3600 + 20 * 60), '3 h 20 min ago'],
    [5 * 3600 + 20 * 60, 'in 5 h'],
    [4 * 3600, 'in 4 h'],
    [23 * 3600 + 59 * 60, 'in 23 h'],
    [30 * 3600, 'in 1 day'],
    [-36 * 3600, '2 days ago'],
    [-26 * 3600, '1 day ago'],
    [10 * 86400, 'in 10 days'],
  ])('%d s from now reads %s', (d, text) => {
    expect(relativeTime(now + d, now)).toBe(text);
  });

  it('measures from the current time by default', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(now * 1000));
    expect(relativeTime(now + 600)).toBe('in 10 min');
  });
});

describe('dates and clock times in the user locale', () => {
  it('formatTime gives the local hour and two-digit minute', () => {
    expect(plain(formatTime(unix(local(2026, 12, 17, 9, 5))))).toBe('9:05 AM');
    expect(plain(formatTime(unix(local(2026, 12, 17, 21, 40))))).toBe('9:40 PM');
  });

  it('formatClock reads a stored time of day', () => {
    vi.useFakeTimers();
    vi.setSystemTime(local(2026, 3, 29, 12));
    expect(plain(formatClock('07:30'))).toBe('7:30 AM');
    // On the day the clocks go forward the stored hour still reads as written.
    expect(plain(formatClock('18:00'))).toBe('6:00 PM');
  });

  it('formatLongDate and formatShortDate', () => {
    expect(formatLongDate(local(2026, 12, 17))).toBe('Thursday, December 17');
    expect(formatShortDate(unix(local(2026, 12, 17, 23, 30)))).toBe('Thu, Dec 17');
  });

  it('weekdayOfDateKey takes the date at noon, so the change of clocks cannot shift it', () => {
    expect(weekdayOfDateKey('2026-03-29')).toBe('Sun');
    expect(weekdayOfDateKey('2026-10-25')).toBe('Sun');
    expect(weekdayOfDateKey('2026-12-21')).toBe('Mon');
  });
});
