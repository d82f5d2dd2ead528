// Rules of the Settings screen and the reminder chooser that need no page.
import type { Reminder, UpdateStatus } from '../../lib/types';
import { nextMoment } from '../shared/snooze';

export const END_BEFORE_START = 'End time must be after the start time.';

/** Working hours hold only while the start comes before the end ("%H:%M" compares as text). */
export function workingHoursValid(start: string, end: string): boolean {
  return start < end;
}

/** A weekday toggled in or out, sorted; null when the change would leave no day. */
export function toggleWorkingDay(days: readonly number[], day: number): number[] | null {
  const next = days.includes(day) ? days.filter((d) => d !== day) : [...days, day];
  if (next.length === 0) return null;
  return next.sort((a, b) => a - b);
}

/** Each note in the crash-notes file starts with a line beginning "== ". */
export function crashNoteCount(text: string): number {
  return text.split('\n').filter((line) => line.startsWith('== ')).length;
}

export function crashNotesHint(n: number): string {
  return (
    `Ivlora did not close normally ${n} time${n === 1 ? '' : 's'}. ` +
    'These notes stay on this computer and hold no reminders. Send them only if you want to help fix it.'
  );
}

export type UpdateControl = 'none' | 'checking' | 'check' | 'install' | 'progress';

export interface UpdateRow {
  /** Bold lead text of the hint, shown before `hint` (only when an update is ready). */
  lead?: string;
  hint: string;
  control: UpdateControl;
  alert?: boolean;
  /** The rounded percent, or null for a bar that moves without end. */
  percent?: number | null;
}

/** The download's whole percent: the status carries a fraction 0..1, or nothing while unknown. */
function updatePercent(progress: number | null | undefined): number | null {
  if (progress == null || !Number.isFinite(progress)) return null;
  return Math.max(0, Math.min(100, Math.round(progress * 100)));
}

export function updateRow(status: UpdateStatus): UpdateRow {
  const version = status.version ?? '';
  const percent = updatePercent(status.progress);
  switch (status.state) {
    case 'off':
      return { hint: 'Updates turn on in the published version of Ivlora.', control: 'none' };
    case 'checking':
      return { hint: 'Checking for updates…', control: 'checking' };
    case 'none':
      return { hint: "You're on the latest version.", control: 'check' };
    case 'available':
      return { lead: `Ivlora ${version} is ready.`, hint: status.notes ?? '', control: 'install' };
    case 'downloading':
      return {
        hint: `Downloading Ivlora ${version}…` + (percent === null ? '' : `: ${percent}%`),
        control: 'progress',
        percent,
      };
    case 'installing':
      return { hint: 'Installing. Ivlora will restart in a moment.', control: 'progress', percent };
    case 'error':
      return { hint: status.error ?? '', control: status.version ? 'install' : 'check', alert: true };
    default:
      return { hint: 'Ivlora checks for updates on its own.', control: 'check' };
  }
}

/** The toast after the chooser's Finish, from the reminders read back. */
export function chooserDoneText(
  reminders: readonly Reminder[],
  clock: (at: number) => string,
  nowSec = Date.now() / 1000,
): string {
  const on = reminders.filter((r) => r.enabled);
  if (on.length === 0) return 'No reminders on. Choose some any time from Reminders.';
  const count = `${on.length} reminder${on.length === 1 ? '' : 's'} on.`;
  // A snoozed reminder comes back when its snooze ends, which may be first.
  let first: { title: string; at: number } | undefined;
  for (const r of on) {
    const at = nextMoment(r, nowSec);
    if (at === null) continue;
    if (!first || at < first.at) first = { title: r.title, at };
  }
  if (!first) return count;
  return `${count} Next: ${first.title} at ${clock(first.at)}.`;
}

export const sectionIds = ['screen', 'schedule', 'app', 'data'] as const;
export type SectionId = (typeof sectionIds)[number];

export function sectionOf(stored: string | null | undefined): SectionId {
  return (sectionIds as readonly string[]).includes(stored ?? '') ? (stored as SectionId) : 'screen';
}
