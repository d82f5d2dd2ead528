// When a draft reminder would ring, as the editor estimates it, and the
// start times it proposes. Pure functions of the draft, the settings and now.
import type { ReminderInput, Settings } from '../../lib/types';
import { formatClock } from '../../vocabulary/format';
import { inQuietHours } from './quiet';
import { addDays, atTime, dateText, clockMinutes, clockOf, clockText, dayKey, dayStart, weekdayIndex } from './clock';

export type ScheduleSettings = Pick<
  Settings,
  'quietEnabled' | 'quietStart' | 'quietEnd' | 'workingEnabled' | 'workingStart' | 'workingEnd' | 'workingDays'
>;

export type DraftSchedule = Pick<
  ReminderInput,
  'recurrenceType' | 'scheduledDate' | 'scheduledTimes' | 'recurrenceDays' | 'intervalMinutes' | 'windowStart' | 'windowEnd'
>;

export interface DayTime {
  date: string;
  time: string;
}

const LATEST_START = '22:30';
const FIFTEEN_MIN = 15 * 60_000;

/** A start a quarter of an hour or more ahead, on the next full or half hour, out of the night. */
export function defaultStartTime(s: ScheduleSettings, now: Date): DayTime {
  const today = dayKey(now);
  const t = new Date(now.getTime() + FIFTEEN_MIN);
  t.setSeconds(0, 0);
  const rest = t.getMinutes() % 30;
  if (rest !== 0) t.setMinutes(t.getMinutes() + 30 - rest);
  const time = clockOf(t);
  if (dayKey(t) !== today || time > LATEST_START || inQuietHours(time, s)) {
    return { date: addDays(today, 1), time: s.workingEnabled ? s.workingStart : '09:00' };
  }
  return { date: today, time };
}

/** Where a one-time reminder at a chosen time of day starts: today if still ahead, else the next sensible day. */
export function startForTime(time: string, s: ScheduleSettings, now: Date): DayTime {
  const today = dayKey(now);
  const minutes = clockMinutes(time);
  if (minutes !== null && atTime(today, minutes).getTime() >= now.getTime() + FIFTEEN_MIN) {
    return { date: today, time };
  }
  const fallback = defaultStartTime(s, now);
  if (fallback.date !== today && minutes !== null) return { date: fallback.date, time };
  return fallback;
}

/** The draft's usable times of day, in minutes, sorted. */
function timesOf(d: DraftSchedule): number[] {
  return d.scheduledTimes
    .map((t) => clockMinutes(t))
    .filter((m): m is number => m !== null)
    .sort((a, b) => a - b);
}

export interface ActiveWindow {
  start: number;
  end: number;
  /** Allowed weekdays, Monday 0; null means every day. */
  days: number[] | null;
}

/** The hours an interval reminder runs in: its own window, else the working hours, else 8 to 8. */
export function intervalWindow(d: DraftSchedule, s: ScheduleSettings): ActiveWindow {
  if (d.windowStart && d.windowEnd) {
    const days = d.recurrenceDays.length > 0 ? d.recurrenceDays : null;
    return { start: clockMinutes(d.windowStart) ?? 0, end: clockMinutes(d.windowEnd) ?? 0, days };
  }
  if (s.workingEnabled) {
    return { start: clockMinutes(s.workingStart) ?? 0, end: clockMinutes(s.workingEnd) ?? 0, days: s.workingDays };
  }
  return { start: 8 * 60, end: 20 * 60, days: null };
}

export const intervalOf = (d: Pick<ReminderInput, 'intervalMinutes'>) => d.intervalMinutes || 60;

const WEEK = 8;

/** The first moment after now the draft would ring, ignoring quiet hours and a pause; null when none within a week. */
export function estimateNextFire(d: DraftSchedule, s: ScheduleSettings, now: Date): Date | null {
  const after = (key: string, minutes: number[]) => {
    for (const m of minutes) {
      const at = atTime(key, m);
      if (at.getTime() > now.getTime()) return at;
    }
    return null;
  };
  const today = dayKey(now);
  if (d.recurrenceType === 'once') {
    return dayStart(d.scheduledDate) ? after(d.scheduledDate!, timesOf(d)) : null;
  }
  let slots: number[];
  let days: number[] | null;
  if (d.recurrenceType === 'interval') {
    const w = intervalWindow(d, s);
    const step = Math.max(5, intervalOf(d));
    slots = [];
    for (let m = w.start + step; m <= w.end; m += step) slots.push(m);
    days = w.days;
  } else {
    slots = timesOf(d);
    days = d.recurrenceType === 'weekly' ? d.recurrenceDays : null;
  }
  for (let i = 0; i < WEEK; i++) {
    const key = addDays(today, i);
    if (days && !days.includes(weekdayIndex(key))) continue;
    const at = after(key, slots);
    if (at) return at;
  }
  return null;
}

export const PAST_TEXT = 'That time has already passed. Pick a later time or another day.';
export const WINDOW_TEXT =
  'That window is shorter than the gap between reminders, so it would never appear. Widen the hours or pick a shorter gap.';

export const WINDOW_ORDER_TEXT = 'The window must end after it starts. Pick an “Until” time later than “From”.';

/** The faults that keep a draft from being saved, in the words shown beside the save button. */
export function blockingChecks(d: DraftSchedule, s: ScheduleSettings, now: Date): string[] {
  const out: string[] = [];
  if (d.recurrenceType === 'once' && !estimateNextFire(d, s, now)) out.push(PAST_TEXT);
  if (d.recurrenceType === 'interval') {
    const w = intervalWindow(d, s);
    // A window runs within one day, so one that ends at or before its start
    // (06:00 to 02:00) never opens: that, not the gap, is what to mend.
    if (w.end <= w.start) out.push(WINDOW_ORDER_TEXT);
    else if (w.end - w.start < intervalOf(d)) out.push(WINDOW_TEXT);
  }
  return out;
}

/** The draft's times that fall in the quiet hours; interval reminders have none. */
export function quietTimes(d: DraftSchedule, s: ScheduleSettings): string[] {
  if (d.recurrenceType === 'interval') return [];
  return d.scheduledTimes.filter((t) => t && inQuietHours(t, s));
}

/**
 * Moves every quiet time to the end of the quiet hours. A one-time reminder
 * in the evening part of a window that crosses midnight moves to the next day.
 */
export function moveOutOfQuiet<T extends DraftSchedule & Pick<ReminderInput, 'ringInQuiet'>>(
  d: T,
  s: ScheduleSettings,
): T {
  const quiet = quietTimes(d, s);
  if (quiet.length === 0) return d;
  const times = [...new Set(d.scheduledTimes.map((t) => (quiet.includes(t) ? s.quietEnd : t)))].sort();
  let date = d.scheduledDate;
  const evening = quiet.some((t) => t >= s.quietStart && s.quietStart > s.quietEnd);
  if (d.recurrenceType === 'once' && evening && dayStart(date)) date = addDays(date!, 1);
  return { ...d, scheduledTimes: times, scheduledDate: date, ringInQuiet: false };
}

/** The time that "Another Time" adds: three hours after the last, or nine in the morning. */
export function anotherTime(times: string[]): string {
  const last = times.length > 0 ? clockMinutes(times[times.length - 1]) : null;
  return last === null ? '09:00' : clockText(last + 180);
}

/** Whether the back end would refuse this one-time input because its time has gone (it allows 30 s). */
export function refusedAsPast(
  input: Pick<ReminderInput, 'recurrenceType' | 'enabled' | 'scheduledDate' | 'scheduledTimes'>,
  now: Date,
): boolean {
  if (input.recurrenceType !== 'once' || input.enabled === false) return false;
  if (!dayStart(input.scheduledDate)) return false;
  const times = input.scheduledTimes.map((t) => clockMinutes(t)).filter((m): m is number => m !== null);
  if (times.length === 0) return false;
  const latest = atTime(input.scheduledDate!, Math.max(...times));
  return latest.getTime() < now.getTime() - 30_000;
}

/** The line under the summary: when the draft rings first or next, or why it will not. */
export function firingLine(
  d: DraftSchedule,
  estimate: Date | null,
  editing: boolean,
  now: Date,
): { text: string; error: boolean } {
  if (!estimate) {
    return d.recurrenceType === 'once'
      ? { text: 'That time has already passed', error: true }
      : { text: 'Not scheduled in the next week', error: false };
  }
  const time = dateText(estimate, { hour: 'numeric', minute: '2-digit' });
  const today = dayKey(now);
  const day = dayKey(estimate);
  const when =
    day === today
      ? `Today, ${time}`
      : day === addDays(today, 1)
        ? `Tomorrow, ${time}`
        : `${dateText(estimate, { weekday: 'short', day: 'numeric', month: 'short' })}, ${time}`;
  return { text: `${editing ? 'Next reminder' : 'First reminder'}: ${when}`, error: false };
}

/** The note about times in quiet hours, or null when none is quiet. */
export function quietNote(d: DraftSchedule & Pick<ReminderInput, 'ringInQuiet'>, s: ScheduleSettings): string | null {
  const quiet = quietTimes(d, s);
  if (quiet.length === 0) return null;
  if (d.ringInQuiet) return 'This one will ring during quiet hours.';
  const which = quiet.length > 1 ? `${quiet.map(formatClock).join(', ')} are` : `${formatClock(quiet[0])} is`;
  const then = d.recurrenceType === 'once' ? 'It will wait until they end.' : "It won't ring then.";
  return `${which} in your quiet hours (${formatClock(s.quietStart)} to ${formatClock(s.quietEnd)}). ${then}`;
}
