// Local calendar days and times of day, as the editor and the calendar count
// them. A day is a "%Y-%m-%d" key of local time; a time of day is "%H:%M".
// Day arithmetic goes through the calendar fields, never through a fixed
// 24-hour step, so a daylight-saving change cannot shift a day.

import { formatter } from '../../vocabulary/format';
import { addDays, localDateKey, pad, startOfWeek } from './dates';

export { addDays, weekdayIndex, localDateKey as dayKey } from './dates';

const dayKey = localDateKey;

/** Local midnight of a day key; an unreadable or impossible key gives null. */
export function dayStart(key: string | null | undefined): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(key ?? '');
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return dayKey(d) === key ? d : null;
}

/** Minutes since midnight of a "%H:%M" text; null when it is not one. */
export function clockMinutes(hhmm: string | null | undefined): number | null {
  const m = /^\s*(\d{1,2}):(\d{2})\s*$/.exec(hhmm ?? '');
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  return h < 24 && min < 60 ? h * 60 + min : null;
}

export function clockText(minutes: number): string {
  const m = ((minutes % 1440) + 1440) % 1440;
  return `${pad(Math.floor(m / 60))}:${pad(m % 60)}`;
}

export function clockOf(date: Date): string {
  return `${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

/**
 * The instant of a wall-clock time on a day. A time that a spring-forward
 * gap skips comes out after the gap, as the platform's date arithmetic does.
 */
export function atTime(key: string, minutes: number): Date {
  const d = dayStart(key)!;
  return new Date(d.getFullYear(), d.getMonth(), d.getDate(), Math.floor(minutes / 60), minutes % 60);
}

/** The 42 day keys of a month grid: six weeks from the Monday on or before the 1st. */
export function monthGrid(monthKey: string): string[] {
  const first = `${monthKey.slice(0, 7)}-01`;
  const start = startOfWeek(first);
  return Array.from({ length: 42 }, (_, i) => addDays(start, i));
}

export function firstOfMonth(key: string): string {
  return `${key.slice(0, 7)}-01`;
}

export function addMonths(monthKey: string, n: number): string {
  const d = dayStart(firstOfMonth(monthKey))!;
  return dayKey(new Date(d.getFullYear(), d.getMonth() + n, 1));
}

const ARROW_STEPS: Readonly<Record<string, number>> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };

/** How many days an arrow key moves through a month grid; undefined for any other key. */
export function arrowDayStep(key: string): number | undefined {
  return ARROW_STEPS[key];
}

/** A date in the user's locale with the given parts, through a kept formatter. */
export function dateText(date: Date, options: Intl.DateTimeFormatOptions): string {
  return formatter(JSON.stringify(options), options).format(date);
}
