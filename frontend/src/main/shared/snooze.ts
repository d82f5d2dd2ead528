// When a reminder next comes up, with its snooze counted. A snoozed one-time
// reminder has no next firing of its own, yet it is not over: it comes back
// when the snooze ends.
import type { Reminder } from '../../lib/types';

type Timing = Pick<Reminder, 'nextFireAt' | 'snoozedUntil'>;

/** The end of a snooze still to come (Unix seconds), or null; an ended snooze no longer counts. */
export const pendingSnooze = (r: Timing, nowSec: number): number | null =>
  r.snoozedUntil != null && r.snoozedUntil > nowSec ? r.snoozedUntil : null;

/** The earlier of the next firing and the end of a snooze still to come; null when neither. */
export function nextMoment(r: Timing, nowSec: number): number | null {
  const snooze = pendingSnooze(r, nowSec);
  if (snooze == null) return r.nextFireAt;
  return r.nextFireAt == null ? snooze : Math.min(snooze, r.nextFireAt);
}

/** A one-time reminder that has fired for good: nothing ahead and no snooze still to come. */
export const isPastOnce = (r: Timing & Pick<Reminder, 'recurrenceType' | 'lastFiredAt'>, nowSec: number) =>
  r.recurrenceType === 'once' && r.nextFireAt == null && r.lastFiredAt != null && pendingSnooze(r, nowSec) == null;
