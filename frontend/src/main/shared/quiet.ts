// Quiet hours as the page sees them: a window of clock times that may cross
// midnight. Times are "%H:%M" and compare as text.
import type { Settings } from '../../lib/types';
import { pad } from './dates';

type QuietSettings = Pick<Settings, 'quietEnabled' | 'quietStart' | 'quietEnd'>;

export function inQuietHours(time: string, s: QuietSettings): boolean {
  if (!s.quietEnabled || s.quietStart === s.quietEnd) return false;
  if (s.quietStart < s.quietEnd) return s.quietStart <= time && time < s.quietEnd;
  return time >= s.quietStart || time < s.quietEnd;
}

/** When quiet hours hold now, the clock time they end; otherwise undefined. */
export function quietUntil(s: QuietSettings, now: Date = new Date()): string | undefined {
  const time = `${pad(now.getHours())}:${pad(now.getMinutes())}`;
  return inQuietHours(time, s) ? s.quietEnd : undefined;
}
