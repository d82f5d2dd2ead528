// Day keys of the page are local calendar dates ("%Y-%m-%d"). Arithmetic on
// them works on calendar days, never on 24-hour steps, so a day with a clock
// change is still one day.

/** Two digits, as dates and clock times write their numbers. */
export const pad = (n: number) => String(n).padStart(2, '0');

/** The local date key of a moment (a Date or milliseconds). */
export function localDateKey(moment: Date | number = Date.now()): string {
  const d = typeof moment === 'number' ? new Date(moment) : moment;
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** A date key read as local midnight of that day. */
export function dateFromKey(key: string): Date {
  const [y, m, d] = key.split('-').map((part) => Number.parseInt(part, 10));
  return new Date(y, m - 1, d);
}

/** The date key n calendar days after (or before, for negative n) the given one. */
export function addDays(key: string, n: number): string {
  const d = dateFromKey(key);
  // Noon keeps the day stable whatever the clock does at midnight.
  d.setHours(12);
  d.setDate(d.getDate() + n);
  return localDateKey(d);
}

/** Monday 0 … Sunday 6. */
export function weekdayIndex(key: string): number {
  return (dateFromKey(key).getDay() + 6) % 7;
}

/** The Monday of the week the date key falls in. */
export function startOfWeek(key: string): string {
  return addDays(key, -weekdayIndex(key));
}
