// How a status of an agenda item or a history entry reads.
export type BadgeStyle = 'success' | 'plain' | 'warning' | 'info';

export interface StatusWords {
  label: string;
  badge: BadgeStyle;
  hint?: string;
}

export const statusWords: Readonly<Record<string, StatusWords>> = {
  done: { label: 'Done', badge: 'success', hint: 'You marked it done.' },
  dismissed: { label: 'Skipped', badge: 'plain', hint: 'You closed it without doing it.' },
  snoozed: { label: 'Snoozed', badge: 'warning', hint: 'It will show again shortly.' },
  missed: {
    label: 'Missed',
    badge: 'plain',
    hint: 'Ivlora was closed or your computer was asleep.',
  },
  suppressed: {
    label: 'Quiet time',
    badge: 'plain',
    hint: 'Skipped during quiet hours or a pause.',
  },
  queued: {
    label: 'Waiting',
    badge: 'info',
    hint: 'It shows after the reminder on screen, or when quiet hours end.',
  },
  shown: { label: 'On screen', badge: 'info', hint: 'It is on your screen now.' },
  upcoming: { label: 'Later', badge: 'plain' },
  passed: {
    label: 'Missed',
    badge: 'plain',
    hint: 'This time passed before the reminder was on, or while Ivlora was not running.',
  },
};

const FINISHED = new Set(['done', 'dismissed', 'missed', 'suppressed', 'passed']);

/** Done, skipped, missed, quiet or passed: nothing more will happen to it. */
export function isFinished(status: string): boolean {
  return FINISHED.has(status);
}
