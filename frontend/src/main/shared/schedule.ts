// One line that says when a reminder comes up.
import { formatClock, formatMinutes, weekdayNames } from '../../vocabulary/format';
import type { Reminder, Settings } from '../../lib/types';
import { dateFromKey } from './dates';

type ScheduleFields = Pick<
  Reminder,
  | 'recurrenceType'
  | 'scheduledDate'
  | 'scheduledTimes'
  | 'recurrenceDays'
  | 'intervalMinutes'
  | 'windowStart'
  | 'windowEnd'
>;
type ScheduleSettings = Pick<
  Settings,
  'workingEnabled' | 'workingStart' | 'workingEnd' | 'workingDays'
>;

const DEFAULT_INTERVAL = 60;

export function daysText(days: readonly number[]): string {
  const sorted = [...days].sort((a, b) => a - b);
  const key = sorted.join(',');
  if (sorted.length === 7) return 'every day';
  if (key === '0,1,2,3,4') return 'weekdays';
  if (key === '5,6') return 'weekends';
  return sorted.map((d) => weekdayNames[d] ?? String(d)).join(', ');
}

export function timesText(times: readonly string[]): string {
  if (times.length === 0) return 'no time set';
  if (times.length <= 3) return times.map(formatClock).join(', ');
  return `${times.slice(0, 2).map(formatClock).join(', ')} +${times.length - 2} more`;
}

function dateText(key: string | null): string {
  if (!key) return 'No date';
  const d = dateFromKey(key);
  d.setHours(12);
  return d.toLocaleDateString(undefined, { weekday: 'short', day: 'numeric', month: 'short' });
}

const capitalise = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

export function scheduleSummary(r: ScheduleFields, s: ScheduleSettings): string {
  const times = timesText(r.scheduledTimes ?? []);
  const days = r.recurrenceDays ?? [];
  switch (r.recurrenceType) {
    case 'once':
      return `Once · ${dateText(r.scheduledDate)} · ${times}`;
    case 'daily':
      return `Daily · ${times}`;
    case 'weekly':
      return capitalise(`${daysText(days)} · ${times}`);
    case 'interval': {
      const every = `Every ${formatMinutes(r.intervalMinutes || DEFAULT_INTERVAL)}`;
      if (!r.windowStart || !r.windowEnd) {
        if (!s.workingEnabled) return `${every} · ${formatClock('08:00')}–${formatClock('20:00')}`;
        const workDays = daysText(days.length > 0 ? days : s.workingDays);
        return `${every} · working hours (${formatClock(s.workingStart)}–${formatClock(s.workingEnd)}, ${workDays})`;
      }
      const window = `${formatClock(r.windowStart)}–${formatClock(r.windowEnd)}`;
      return days.length > 0 ? `${every} · ${window}, ${daysText(days)}` : `${every} · ${window}`;
    }
    default:
      return times;
  }
}
