// What the Reminders screen shows, worked out without React: the filtered
// set and its parts, the list's day groups, the calendar's day items and
// dots, and the copy title.
import { normalizeGradient, gradient } from '../../lib/gradients';
import type { AgendaItem, Category, Reminder } from '../../lib/types';
import { dateText } from '../shared/clock';
import { isPastOnce, pendingSnooze } from '../shared/snooze';

export { isPastOnce };

export type TypeFilter = 'all' | number;

const matchesText = (needle: string, ...hay: Array<string | null | undefined>) =>
  hay.some((h) => (h ?? '').toLowerCase().includes(needle));

// A reminder's title and note in lower case, made once per record: every
// reload brings new records, so a kept text can never be stale, and a
// keystroke over a long list lowers no text at all. The separator cannot be
// typed, so no search matches across the two.
const searchTexts = new WeakMap<Reminder, string>();
function searchText(r: Reminder): string {
  let text = searchTexts.get(r);
  if (text === undefined) {
    text = `${r.title ?? ''}\u0000${r.description ?? ''}`.toLowerCase();
    searchTexts.set(r, text);
  }
  return text;
}

/** Whether a reminder has the search text in its title or note; a blank search matches all. */
function matcher(search: string): ((r: Reminder) => boolean) | null {
  const needle = search.trim().toLowerCase();
  return needle === '' ? null : (r) => searchText(r).includes(needle);
}

/** Reminders of the type and, when searching, with the text in title or note. */
export function filterReminders(reminders: readonly Reminder[], filter: TypeFilter, search: string): Reminder[] {
  const matches = matcher(search);
  return reminders.filter((r) => (filter === 'all' || r.categoryId === filter) && (!matches || matches(r)));
}

export interface ReminderParts {
  past: Reminder[];
  active: Reminder[];
  resting: Reminder[];
}

/** The parts at a moment (Unix seconds): a one-time reminder whose snooze is still to come is not past. */
export function splitReminders(set: readonly Reminder[], nowSec: number): ReminderParts {
  const past: Reminder[] = [];
  const active: Reminder[] = [];
  const resting: Reminder[] = [];
  for (const r of set) {
    if (isPastOnce(r, nowSec)) past.push(r);
    else if (r.enabled) active.push(r);
    else resting.push(r);
  }
  // A snoozed one-time reminder has no next firing; it comes up when its snooze ends.
  const key = (r: Reminder) => r.nextFireAt ?? pendingSnooze(r, nowSec) ?? Number.POSITIVE_INFINITY;
  active.sort((a, b) => key(a) - key(b));
  past.sort((a, b) => (b.lastFiredAt ?? 0) - (a.lastFiredAt ?? 0));
  return { past, active, resting };
}

// The last type's parts and day groups, kept beyond the screen's life: coming
// back to the screen with the same records and day works nothing out again.
let keptParts: {
  reminders: readonly Reminder[];
  filter: TypeFilter;
  /** The moments between which no snooze of a fired one-time reminder starts or stops counting. */
  from: number;
  until: number;
  parts: ReminderParts;
} | null = null;
let keptGroups: { active: readonly Reminder[]; today: number; groups: ListGroup[] } | null = null;

/** The parts of every reminder of the type (no search) at a moment (Unix seconds). */
export function typeParts(reminders: readonly Reminder[], filter: TypeFilter, nowSec: number): ReminderParts {
  const k = keptParts;
  if (k?.reminders !== reminders || k.filter !== filter || nowSec < k.from || nowSec >= k.until) {
    // Only the end of a fired one-time reminder's snooze moves it between the parts.
    let from = Number.NEGATIVE_INFINITY;
    let until = Number.POSITIVE_INFINITY;
    for (const r of reminders) {
      const s = r.snoozedUntil;
      if (s == null || r.recurrenceType !== 'once' || r.nextFireAt != null) continue;
      if (s > nowSec) until = Math.min(until, s);
      else from = Math.max(from, s);
    }
    const parts = splitReminders(filterReminders(reminders, filter, ''), nowSec);
    keptParts = { reminders, filter, from, until, parts };
    return parts;
  }
  return k.parts;
}

/** `listGroups`, worked out again only for other reminders or another day. */
export function dayGroups(active: readonly Reminder[], now: Date): ListGroup[] {
  const today = localMidnight(now);
  if (keptGroups?.active !== active || keptGroups.today !== today) {
    keptGroups = { active, today, groups: listGroups(active, now) };
  }
  return keptGroups.groups;
}

/**
 * The parts of a search: the type's parts with only what matches. Filtering
 * keeps each part's order, so this equals splitting the searched set, without
 * sorting again on every keystroke.
 */
export function searchParts(parts: ReminderParts, search: string): ReminderParts {
  const matches = matcher(search);
  if (!matches) return parts;
  return { past: parts.past.filter(matches), active: parts.active.filter(matches), resting: parts.resting.filter(matches) };
}

export const partsSize = (parts: ReminderParts) => parts.past.length + parts.active.length + parts.resting.length;

export function countLine(parts: ReminderParts): string {
  if (parts.active.length === 0) return 'None on right now';
  const rest = parts.resting.length > 0 ? `, ${parts.resting.length} resting` : '';
  return `${parts.active.length} on${rest}`;
}

export interface ListGroup {
  key: string;
  title: string;
  subtitle: string;
  order: number;
  reminders: Reminder[];
}

const shortDate = (d: Date) => dateText(d, { weekday: 'short', day: 'numeric', month: 'short' });

const localMidnight = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();

/** The active reminders grouped by the local day of their next moment. */
export function listGroups(active: readonly Reminder[], now: Date): ListGroup[] {
  const midnight = localMidnight;
  const today = midnight(now);
  const groups = new Map<string, ListGroup>();
  for (const r of active) {
    const moment = r.snoozedUntil ?? r.nextFireAt;
    const date = moment == null ? null : new Date(moment * 1000);
    // Whole days between the two local midnights, rounded over a clock change.
    const d = date ? Math.round((midnight(date) - today) / 86_400_000) : null;
    const key = d === null ? 'none' : d <= 0 ? 'today' : d === 1 ? 'tomorrow' : d < 7 ? `d${d}` : 'later';
    const found = groups.get(key);
    if (found) {
      found.reminders.push(r);
      continue;
    }
    // Titles are worded once per group: date formatting is the costly part.
    let g: Omit<ListGroup, 'reminders'>;
    if (d === null) g = { key, title: 'Not scheduled right now', subtitle: 'Outside their hours or days', order: 1000 };
    else if (key === 'today') g = { key, title: 'Today', subtitle: shortDate(date!), order: 0 };
    else if (key === 'tomorrow') g = { key, title: 'Tomorrow', subtitle: shortDate(date!), order: 1 };
    else if (key === 'later') g = { key, title: 'Later', subtitle: 'More than a week away', order: 100 };
    else
      g = {
        key,
        title: dateText(date!, { weekday: 'long' }),
        subtitle: dateText(date!, { day: 'numeric', month: 'short' }),
        order: d,
      };
    groups.set(key, { ...g, reminders: [r] });
  }
  return [...groups.values()].sort((a, b) => a.order - b.order);
}

/** The day groups of a search: each group with only what matches, empty groups left out. */
export function searchGroups(groups: readonly ListGroup[], search: string): readonly ListGroup[] {
  const matches = matcher(search);
  if (!matches) return groups;
  const found: ListGroup[] = [];
  for (const g of groups) {
    const reminders = g.reminders.filter(matches);
    if (reminders.length > 0) found.push({ ...g, reminders });
  }
  return found;
}

/** Calendar pill words, which differ a little from the status words elsewhere. */
export const calendarPillWords: Readonly<Record<string, string>> = {
  done: 'Done',
  dismissed: 'Dismissed',
  missed: 'Missed',
  passed: 'Missed',
  snoozed: 'Snoozed',
  suppressed: 'Skipped',
  shown: 'On screen',
  queued: 'On screen',
};

/** The calendar items of one day: filtered like the list, singles first, each part by time. */
export function dayItems(
  items: readonly AgendaItem[],
  filter: TypeFilter,
  search: string,
  reminderById: ReadonlyMap<number, Reminder>,
): AgendaItem[] {
  const needle = search.trim().toLowerCase();
  return items
    .filter(
      (it) =>
        (filter === 'all' || it.categoryId === filter) &&
        (needle === '' || matchesText(needle, it.title, reminderById.get(it.reminderId)?.description)),
    )
    .sort((a, b) => (a.kind === b.kind ? a.at - b.at : a.kind === 'single' ? -1 : 1));
}

/** Colour of anything with an own gradient and a category: its own, else its type's, else lilac. */
export function colourOf(
  item: { gradientId: string | null; categoryId: number | null },
  categoryById: (id: number | null) => Category | undefined,
): string {
  return item.gradientId || categoryById(item.categoryId)?.gradientId || 'lilac';
}

export interface DayDots {
  colours: string[];
  more: number;
}

/** Up to three dots, one per distinct reminder of the day, one-time reminders first. */
export function dayDots(
  items: readonly AgendaItem[],
  reminderById: ReadonlyMap<number, Reminder>,
  categoryById: (id: number | null) => Category | undefined,
): DayDots {
  const seen = new Map<number, AgendaItem>();
  for (const it of items) if (!seen.has(it.reminderId)) seen.set(it.reminderId, it);
  const once = (it: AgendaItem) => reminderById.get(it.reminderId)?.recurrenceType === 'once';
  const firsts = [...seen.values()].sort((a, b) => Number(once(b)) - Number(once(a)));
  return {
    colours: firsts.slice(0, 3).map((it) => gradient(normalizeGradient(colourOf(it, categoryById))).mid),
    more: Math.max(0, firsts.length - 3),
  };
}

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** The day panel's count of done occurrences: each interval item's count and each done single. */
export function doneOfDay(items: readonly AgendaItem[]): number {
  return items.reduce((n, it) => n + (it.kind === 'interval' ? it.doneCount : it.status === 'done' ? 1 : 0), 0);
}
