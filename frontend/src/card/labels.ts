// The two lines of a notification card that turn its times into words.
import { formatTime } from '../vocabulary/format';
import type { NotifyCard } from '../lib/types';

export function cardTimeLabel(
  card: Pick<NotifyCard, 'kind' | 'snoozeCount' | 'late' | 'scheduledAt'>,
): string {
  if (card.kind === 'preview' || card.kind === 'info') return 'just now';
  if (card.snoozeCount > 1) return `back again (${card.snoozeCount}×)`;
  if (card.snoozeCount === 1) return 'back again';
  if (card.late) return 'from ' + formatTime(card.scheduledAt);
  return 'just now';
}

function sameLocalDate(a: Date, b: Date): boolean {
  return (
    a.getFullYear() === b.getFullYear() &&
    a.getMonth() === b.getMonth() &&
    a.getDate() === b.getDate()
  );
}

/** When the reminder comes next, relative to today's local date. */
export function cardNextLabel(nextAt: number | null | undefined, now: Date = new Date()): string {
  if (!nextAt) return 'No more today';
  const at = new Date(nextAt * 1000);
  if (sameLocalDate(at, now)) return 'Next at ' + formatTime(nextAt);
  return 'Next ' + at.toLocaleDateString(undefined, { weekday: 'short' }) + ' ' + formatTime(nextAt);
}
