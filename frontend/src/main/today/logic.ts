// What the Today screen says, worked out without React.
import type { AgendaItem, Reminder } from '../../lib/types';
import { formatTime, relativeTime } from '../../vocabulary/format';
import { nextMoment, pendingSnooze } from '../shared/snooze';
import { isFinished } from '../shared/status';

export const tips: readonly string[] = [
  'Press the search shortcut (Ctrl + F) on Reminders to find one fast.',
  'Right-click a reminder on the Reminders page for quick actions, like Preview on Screen.',
  'Not sure how a reminder will look? Press Preview on any card to see it on screen without waiting.',
  'Quiet hours are off by default. Turn them on in Settings, Schedule, to keep nights calm.',
  'Meeting or workshop? Use Pause in Settings, Schedule, to hold every reminder for a while.',
  'Drag the Your day row with your mouse to scroll through the day, or use the arrow buttons.',
  'Use the Focus timer for a 25 minute stretch of work, then take a five minute break.',
  'Create your own reminder types with the Types button on the Reminders page.',
  'Switch the Reminders page between Calendar and List to see your week your way.',
  'Reminders can appear in any corner of your screen. Pick yours in Settings, On screen.',
];

/** Whole local days since 1 January 1970: the tip of the day starts there. */
export function dayNumber(now: Date): number {
  return Math.floor((now.getTime() - now.getTimezoneOffset() * 60_000) / 86_400_000);
}

export const tipAt = (index: number) => tips[((index % tips.length) + tips.length) % tips.length];

/** The enabled reminder that comes up first, a snooze still to come counted, with that moment (Unix seconds). */
export function nextReminder(reminders: readonly Reminder[], nowSec: number): { reminder: Reminder; at: number } | undefined {
  let best: { reminder: Reminder; at: number } | undefined;
  for (const r of reminders) {
    if (!r.enabled) continue;
    const at = nextMoment(r, nowSec);
    if (at != null && (!best || at < best.at)) best = { reminder: r, at };
  }
  return best;
}

export const openItems = (agenda: readonly AgendaItem[]) => agenda.filter((i) => !isFinished(i.status));

export function countLine(reminders: readonly Reminder[], agenda: readonly AgendaItem[]): string {
  if (!reminders.some((r) => r.enabled)) return "Let's add your first reminder";
  const open = openItems(agenda).length;
  if (open === 0) return "You're all set for today";
  if (open === 1) return 'One reminder to go';
  return `${open} reminders to go`;
}

/** A time with its AM/PM marker split off, so the marker can be drawn small. */
export function splitMeridiem(text: string): { time: string; marker: string } {
  const m = /^(.*?)\s?([AaPp]\.?[Mm]\.?)$/.exec(text);
  return m ? { time: m[1], marker: m[2] } : { time: text, marker: '' };
}

export type StripLook = 'done' | 'skipped' | 'live' | 'later';

export function lookOf(status: string): StripLook {
  if (status === 'done') return 'done';
  if (isFinished(status)) return 'skipped';
  if (status === 'shown' || status === 'queued') return 'live';
  return 'later';
}

/** The strip starts at the item before the first open one (or the first item). */
export function stripStartIndex(agenda: readonly AgendaItem[]): number {
  const first = agenda.findIndex((i) => !isFinished(i.status));
  return first <= 0 ? 0 : first - 1;
}

export function missedLine(n: number): string {
  return `${n} reminder${n === 1 ? '' : 's'} slipped by while Ivlora was closed or your computer was asleep.`;
}

export interface SupportState {
  firstSeen: number;
  hideUntil: number;
  done: boolean;
}

export const SUPPORT_AFTER_MS = 7 * 86_400_000;
export const DAY_MS = 86_400_000;

/** The stored support object, or a fresh one when it is missing or unreadable. */
export function readSupport(text: string | null, nowMs: number): { state: SupportState; fresh: boolean } {
  try {
    const v = text == null ? null : JSON.parse(text);
    if (v && typeof v === 'object' && typeof v.firstSeen === 'number' && Number.isFinite(v.firstSeen)) {
      return {
        state: { firstSeen: v.firstSeen, hideUntil: typeof v.hideUntil === 'number' ? v.hideUntil : 0, done: v.done === true },
        fresh: false,
      };
    }
  } catch {
    // Unreadable: made again below.
  }
  return { state: { firstSeen: nowMs, hideUntil: 0, done: false }, fresh: true };
}

export function showSupport(s: SupportState, welcomeShown: boolean, nowMs: number): boolean {
  return welcomeShown && !s.done && nowMs - s.firstSeen >= SUPPORT_AFTER_MS && nowMs >= s.hideUntil;
}

/** The next card's tag for a reminder coming up at a moment (Unix seconds) while a pause may be on. */
export function pausedTag(r: Reminder, at: number, pausedUntil: number | null, nowMs: number): string | null {
  if (pausedUntil == null || pausedUntil * 1000 <= nowMs || pausedUntil <= at) return null;
  return r.recurrenceType === 'once' ? 'Waits until you resume' : 'Skipped while paused';
}

/** The next card's tag for a reminder coming up at a moment (Unix seconds): a pause first, then a snooze it comes back from. */
export function nextTag(r: Reminder, at: number, pausedUntil: number | null, nowMs: number): string {
  const paused = pausedTag(r, at, pausedUntil, nowMs);
  if (paused) return paused;
  if (pendingSnooze(r, nowMs / 1000) === at) return `Snoozed · ${formatTime(at)}`;
  return `Up next · ${relativeTime(at, nowMs / 1000)}`;
}

/** What names an item of the day row across reloads (its place in the row may change). */
export const stripKey = (item: Pick<AgendaItem, 'reminderId' | 'at' | 'kind'>) => `${item.reminderId}-${item.at}-${item.kind}`;

/**
 * The columns of the day row worth drawing, as sorted [from, to) ranges that
 * do not touch: those a view of `width` px at `left` shows with `overscan`
 * more on each side; the focused column with its neighbours (the next Tab
 * or Shift+Tab must find them in the page), even when the view has scrolled
 * away from it; and the last column, which Shift+Tab from the control
 * after the row enters first.
 */
export function drawnRanges(
  count: number,
  left: number,
  width: number,
  step: number,
  overscan: number,
  focused: number | null,
): Array<[number, number]> {
  if (count <= 0) return [];
  const from = Math.min(count, Math.max(0, Math.floor(left / step) - overscan));
  const to = Math.min(count, Math.max(from, Math.ceil((left + width) / step) + overscan));
  const wanted: Array<[number, number]> = [[from, to], [count - 1, count]];
  if (focused != null && focused >= 0 && focused < count) wanted.push([Math.max(0, focused - 1), Math.min(count, focused + 2)]);
  wanted.sort((a, b) => a[0] - b[0]);
  const ranges: Array<[number, number]> = [];
  for (const [a, b] of wanted) {
    if (b <= a) continue;
    const last = ranges[ranges.length - 1];
    if (last && a <= last[1]) last[1] = Math.max(last[1], b);
    else ranges.push([a, b]);
  }
  return ranges;
}
