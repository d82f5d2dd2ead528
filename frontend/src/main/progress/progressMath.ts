// What the Progress screen derives from the statistics and the recent history.
import type { HistoryEntry, Reminder, StatsDay } from '../../lib/types';

export const daySlots: ReadonlyArray<{ start: number; label: string }> = [
  { start: 6, label: 'Early' },
  { start: 9, label: '9 AM' },
  { start: 11, label: '11 AM' },
  { start: 13, label: '1 PM' },
  { start: 15, label: '3 PM' },
  { start: 17, label: '5 PM' },
  { start: 19, label: 'Evening' },
];

/** The row of an hour: the last slot starting at or before it; hours before 6 are "Early". */
export function slotOfHour(hour: number): number {
  let slot = 0;
  daySlots.forEach((s, i) => {
    if (s.start <= hour) slot = i;
  });
  return slot;
}

/** The local "%Y-%m-%d" of a moment given in milliseconds. */
function dayKeyOfMs(ms: number): string {
  const d = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export function weekOf(days: readonly StatsDay[]): StatsDay[] {
  return days.slice(-7);
}

export function doneThisWeek(week: readonly StatsDay[]): number {
  return week.reduce((sum, d) => sum + d.done, 0);
}

export function daysShownUp(week: readonly StatsDay[]): number {
  return week.filter((d) => d.done > 0).length;
}

export function weekHeadline(done: number): string {
  if (done === 0) return 'Your first tick is waiting';
  if (done === 1) return 'You looked after yourself once';
  return `You looked after yourself ${done} times`;
}

export interface HeatGrid {
  /** cells[slot][column], one column per day of the week, oldest first. */
  cells: number[][];
  /** The largest cell, at least 1. */
  max: number;
}

/** Done entries counted by the local day and time of day they were acted on. */
export function heatGrid(history: readonly HistoryEntry[], dates: readonly string[]): HeatGrid {
  const cells = daySlots.map(() => dates.map(() => 0));
  const column = new Map(dates.map((d, i) => [d, i]));
  for (const entry of history) {
    if (entry.status !== 'done') continue;
    const ms = (entry.actedAt ?? entry.scheduledAt) * 1000;
    const col = column.get(dayKeyOfMs(ms));
    if (col === undefined) continue;
    cells[slotOfHour(new Date(ms).getHours())][col] += 1;
  }
  const max = Math.max(1, ...cells.flat());
  return { cells, max };
}

export function heatLevel(count: number, max: number): number {
  if (count <= 0) return 0;
  return Math.min(4, Math.ceil((count / Math.max(1, max)) * 4));
}

export interface Favourite {
  reminder: Reminder;
  count: number;
}

/** The reminders done most often, in first-seen order among equal counts; at most five. */
export function favourites(history: readonly HistoryEntry[], reminders: readonly Reminder[]): Favourite[] {
  const counts = new Map<number, number>();
  for (const entry of history) {
    if (entry.status !== 'done' || entry.reminderId === null) continue;
    counts.set(entry.reminderId, (counts.get(entry.reminderId) ?? 0) + 1);
  }
  const byId = new Map(reminders.map((r) => [r.id, r]));
  const list: Favourite[] = [];
  for (const [id, count] of counts) {
    const reminder = byId.get(id);
    if (reminder) list.push({ reminder, count });
  }
  // Array sort is stable, so equal counts keep their first-seen order.
  return list.sort((a, b) => b.count - a.count).slice(0, 5);
}

/** The width of a favourite's bar, in per cent of its row. */
export function barWidth(count: number, largest: number): number {
  return Math.max(18, (count / Math.max(1, largest)) * 100);
}

export function sessionsText(minutes: number, sessions: number): string {
  return `${minutes} min · ${sessions} session${sessions === 1 ? '' : 's'}`;
}
