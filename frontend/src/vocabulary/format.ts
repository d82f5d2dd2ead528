// How times, dates and durations read. Dates and clock times follow the
// user's locale; instants are Unix seconds unless said otherwise.
export { formatCountdown } from '../lib/countdown';

export const snoozeChoices: readonly number[] = [5, 10, 15, 20, 30, 45, 60, 120];
export const gentleSnoozeChoices: readonly number[] = [2, 5];

export const weekdayNames: readonly string[] = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];
export const weekdayLetters: readonly string[] = ['M', 'T', 'W', 'T', 'F', 'S', 'S'];

export function formatTime(seconds: number): string {
  return new Date(seconds * 1000).toLocaleTimeString(undefined, {
    hour: 'numeric',
    minute: '2-digit',
  });
}

/** A "%H:%M" text as a clock time of today. */
export function formatClock(hhmm: string): string {
  const [h, m] = hhmm.split(':').map((part) => Number.parseInt(part, 10));
  const d = new Date();
  d.setHours(Number.isFinite(h) ? h : 0, Number.isFinite(m) ? m : 0, 0, 0);
  return formatTime(d.getTime() / 1000);
}

export function formatLongDate(date: Date): string {
  return date.toLocaleDateString(undefined, { weekday: 'long', day: 'numeric', month: 'long' });
}

export function formatShortDate(seconds: number): string {
  return new Date(seconds * 1000).toLocaleDateString(undefined, {
    weekday: 'short',
    day: 'numeric',
    month: 'short',
  });
}

/** The short weekday of a "%Y-%m-%d" date, taken at noon so no clock change can shift it. */
export function weekdayOfDateKey(key: string): string {
  const [y, m, d] = key.split('-').map((part) => Number.parseInt(part, 10));
  return new Date(y, m - 1, d, 12).toLocaleDateString(undefined, { weekday: 'short' });
}

/** Minutes as "N min" under an hour, else hours and any minutes left, the latter followed by `unit`. */
function hoursAndMinutes(minutes: number, unit: string): string {
  if (minutes < 60) return `${minutes} min`;
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return m === 0 ? `${h} h` : `${h} h ${m}${unit}`;
}

export function formatMinutes(minutes: number): string {
  return hoursAndMinutes(minutes, ' min');
}

/** Like formatMinutes, but short enough for a chip: "1 h 30". */
export function formatSnooze(minutes: number): string {
  return hoursAndMinutes(minutes, '');
}

export function greeting(date: Date = new Date()): string {
  const h = date.getHours();
  if (h < 5) return 'Good night';
  if (h < 12) return 'Good morning';
  if (h < 17) return 'Good afternoon';
  if (h < 22) return 'Good evening';
  return 'Good night';
}

export function relativeTime(instant: number, now: number = Date.now() / 1000): string {
  // Math.round takes halves upward, which is the rounding wanted throughout.
  const d = Math.round(instant - now);
  const ahead = d >= 0;
  const abs = Math.abs(d);
  if (abs < 45) return ahead ? 'in a moment' : 'just now';
  const m = Math.round(abs / 60);
  if (m < 60) return ahead ? `in ${m} min` : `${m} min ago`;
  const h = Math.floor(m / 60);
  const r = m % 60;
  if (h < 24) {
    const span = r > 0 && h < 4 ? `${h} h ${r} min` : `${h} h`;
    return ahead ? `in ${span}` : `${span} ago`;
  }
  const n = Math.round(h / 24);
  const unit = n > 1 ? 'days' : 'day';
  return ahead ? `in ${n} ${unit}` : `${n} ${unit} ago`;
}
