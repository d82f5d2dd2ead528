// The kept locale formatters read exactly as the one-off ones did, and
// follow a change of time zone while the page runs.
import { afterEach, describe, expect, it } from 'vitest';
import { formatShortDate, formatTime } from '../src/vocabulary/format';

const zone = process.env.TZ;
afterEach(() => {
  process.env.TZ = zone;
});

describe('kept formatters', () => {
  const instants = ['2026-03-29T00:59:00Z', '2026-03-29T01:30:00Z', '2026-10-25T00:30:00Z', '2026-12-16T23:59:00Z'].map(
    (iso) => Date.parse(iso) / 1000,
  );
  it.each(instants)('match the one-off reading at %i', (s) => {
    const d = new Date(s * 1000);
    expect(formatTime(s)).toBe(d.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' }));
    expect(formatShortDate(s)).toBe(d.toLocaleDateString(undefined, { weekday: 'short', day: 'numeric', month: 'short' }));
  });

  it('follow a change of time zone', () => {
    const s = Date.parse('2026-12-16T12:00:00Z') / 1000;
    expect(formatTime(s)).toBe('1:00 PM');
    process.env.TZ = 'America/New_York';
    expect(formatTime(s)).toBe('7:00 AM');
  });
});
