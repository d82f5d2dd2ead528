// A reminder as the input that saves it: the ideas a new one starts from,
// a stored one saved again, and the title of its copy. The editor, the
// reminder actions and the Today screen all build inputs this way.
import type { RecurrenceType, Reminder, ReminderInput } from '../../lib/types';

export interface ReminderIdea {
  title: string;
  short: string;
  note: string;
  typeName: string;
  icon: string;
  colour: string;
  repeat: RecurrenceType;
  times?: string[];
  days?: number[];
  interval?: number;
}

export const reminderIdeas: readonly ReminderIdea[] = [
  { title: 'Drink water 💧', short: 'Water', note: 'A few sips now keeps the afternoon slump away.', typeName: 'Hydration', icon: 'droplet', colour: 'sky', repeat: 'interval', interval: 60 },
  { title: 'Stretch your body', short: 'Stretch', note: 'Stand up, roll your shoulders and reach for the ceiling.', typeName: 'Physical wellness', icon: 'person-standing', colour: 'mint', repeat: 'interval', interval: 90 },
  { title: 'Rest your eyes 👀', short: 'Eye break', note: 'Look at something far away for 20 seconds.', typeName: 'Physical wellness', icon: 'eye', colour: 'aqua', repeat: 'interval', interval: 20 },
  { title: 'Take a lunch break', short: 'Lunch', note: 'Step away from the screen and enjoy a proper meal.', typeName: 'Meals & nutrition', icon: 'utensils', colour: 'peach', repeat: 'daily', times: ['13:00'] },
  { title: 'Call someone you love', short: 'Call', note: 'A short call goes a long way.', typeName: 'Personal', icon: 'phone', colour: 'rose', repeat: 'weekly', times: ['18:30'], days: [6] },
  { title: 'Review your priorities', short: 'Plan', note: 'What matters most today?', typeName: 'Focus & productivity', icon: 'target', colour: 'periwinkle', repeat: 'weekly', times: ['09:15'], days: [0, 1, 2, 3, 4] },
  { title: 'Take a walk', short: 'Walk', note: 'Ten minutes outside clears the head.', typeName: 'Physical wellness', icon: 'footprints', colour: 'lime', repeat: 'daily', times: ['16:00'] },
  { title: 'Pay a bill', short: 'Bill', note: '', typeName: 'Personal', icon: 'receipt', colour: 'butter', repeat: 'once', times: ['10:00'] },
];

/** A stored reminder as the input that saves it again. */
export function reminderToInput(r: Reminder): ReminderInput {
  return {
    id: r.id,
    title: r.title,
    description: r.description,
    categoryId: r.categoryId,
    recurrenceType: r.recurrenceType,
    scheduledDate: r.scheduledDate,
    scheduledTimes: [...r.scheduledTimes],
    recurrenceDays: [...r.recurrenceDays],
    intervalMinutes: r.intervalMinutes,
    windowStart: r.windowStart,
    windowEnd: r.windowEnd,
    gradientId: r.gradientId,
    enabled: r.enabled,
    snoozeDuration: r.snoozeDuration,
    icon: r.icon ?? null,
    ringInQuiet: r.ringInQuiet ?? false,
  };
}

export const MAX_TITLE = 120;

/** The copy's title, cut by characters so no emoji or accent is split in half. */
export function copyTitle(title: string): string {
  return Array.from(`${title} (copy)`).slice(0, MAX_TITLE).join('');
}
