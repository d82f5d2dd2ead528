import { describe, expect, it } from 'vitest';
import type { AgendaItem, Reminder } from '../src/lib/types';
import {
  SUPPORT_AFTER_MS,
  countLine,
  dayNumber,
  lookOf,
  missedLine,
  nextReminder,
  pausedTag,
  readSupport,
  showSupport,
  splitMeridiem,
  stripStartIndex,
  tipAt,
} from '../src/main/today/logic';
import { makeReminder } from './main/fixtures';

const item = (status: string): AgendaItem => ({
  reminderId: 1, title: 't', categoryId: null, gradientId: null, kind: 'single', at: 0, status,
  doneCount: 0, totalCount: 0, intervalMinutes: null, nextAt: null, icon: null,
});

describe('today count line', () => {
  const on = [makeReminder({ enabled: true })];
  it.each([
    ['no reminder on', [makeReminder({ enabled: false })], ['upcoming'], "Let's add your first reminder"],
    ['all finished', on, ['done', 'missed', 'passed', 'dismissed', 'suppressed'], "You're all set for today"],
    ['one open', on, ['done', 'snoozed'], 'One reminder to go'],
    ['several open', on, ['queued', 'shown', 'upcoming'], '3 reminders to go'],
  ])('%s', (_n, reminders, statuses, want) => {
    expect(countLine(reminders, statuses.map(item))).toBe(want);
  });
});

describe('strip', () => {
  it.each([
    ['done', 'done'], ['missed', 'skipped'], ['passed', 'skipped'], ['suppressed', 'skipped'],
    ['shown', 'live'], ['queued', 'live'], ['snoozed', 'later'], ['upcoming', 'later'],
  ])('%s looks %s', (status, look) => expect(lookOf(status)).toBe(look));

  it.each([
    [['done', 'done', 'upcoming', 'upcoming'], 1],
    [['upcoming', 'upcoming'], 0],
    [['done', 'done'], 0],
    [[], 0],
  ])('starts before the first open item %#', (statuses, want) => {
    expect(stripStartIndex(statuses.map(item))).toBe(want);
  });

  it.each([
    ['9:00 AM', '9:00', 'AM'],
    ['12:30 p.m.', '12:30', 'p.m.'],
    ['9:00PM', '9:00', 'PM'],
    ['21:00', '21:00', ''],
  ])('splits the marker off %s', (text, time, marker) => {
    expect(splitMeridiem(text)).toEqual({ time, marker });
  });
});

describe('tips', () => {
  it('name the keys of this desktop only', () => {
    expect(tipAt(0)).toBe('Press the search shortcut (Ctrl + F) on Reminders to find one fast.');
    for (let i = 0; i < 10; i++) expect(tipAt(i)).not.toMatch(/\bCmd\b|⌘|\bMac\b/);
  });
  it('index 20365 shows the sixth tip, and wraps', () => {
    expect(tipAt(20365)).toMatch(/^Drag the Your day row/);
    expect(tipAt(10)).toBe(tipAt(0));
  });
  it('counts local days', () => {
    // Berlin is an hour ahead in winter: 23:30 local is still the same local day.
    expect(dayNumber(new Date('2026-12-16T23:30:00'))).toBe(dayNumber(new Date('2026-12-16T00:10:00')));
    expect(dayNumber(new Date('1970-01-02T00:30:00'))).toBe(1);
  });
});

describe('support request', () => {
  const now = Date.UTC(2026, 11, 16);
  it.each([
    ['six days', { firstSeen: now - 6 * 86_400_000, hideUntil: 0, done: false }, true, false],
    ['seven days', { firstSeen: now - SUPPORT_AFTER_MS, hideUntil: 0, done: false }, true, true],
    ['hidden for now', { firstSeen: 0, hideUntil: now + 1, done: false }, true, false],
    ['already supported', { firstSeen: 0, hideUntil: 0, done: true }, true, false],
    ['before the welcome', { firstSeen: 0, hideUntil: 0, done: false }, false, false],
  ])('%s', (_n, state, welcome, want) => {
    expect(showSupport(state, welcome, now)).toBe(want);
  });
  it.each([null, 'not json', '{"firstSeen":"x"}', '[]'])('re-creates an unreadable object %#', (text) => {
    expect(readSupport(text, 5)).toEqual({ state: { firstSeen: 5, hideUntil: 0, done: false }, fresh: true });
  });
  it('reads a stored one', () => {
    expect(readSupport('{"firstSeen":1,"hideUntil":2,"done":true}', 5)).toEqual({ state: { firstSeen: 1, hideUntil: 2, done: true }, fresh: false });
  });
});

describe('next reminder', () => {
  it('is the enabled one that rings first', () => {
    const rs = [
      makeReminder({ id: 1, nextFireAt: 300 }),
      makeReminder({ id: 2, nextFireAt: 100, enabled: false }),
      makeReminder({ id: 3, nextFireAt: 200 }),
      makeReminder({ id: 4, nextFireAt: null }),
    ];
    expect(nextReminder(rs, 0)).toEqual({ reminder: rs[2], at: 200 });
  });
  it.each<[string, Partial<Reminder>, number | null]>([
    // A fired one-time reminder snoozed until 150 comes back before the one at 200.
    ['a snoozed one-time reminder comes back first', { recurrenceType: 'once', lastFiredAt: 50, snoozedUntil: 150 }, 150],
    ['a snooze that ends after the others waits its turn', { recurrenceType: 'once', lastFiredAt: 50, snoozedUntil: 250 }, 200],
    ['a snooze that has ended counts no more', { recurrenceType: 'once', lastFiredAt: 50, snoozedUntil: 90 }, 200],
    ['a repeating reminder snoozed before its next firing', { nextFireAt: 900, snoozedUntil: 120 }, 120],
    ['a switched-off snoozed reminder is not next', { recurrenceType: 'once', enabled: false, snoozedUntil: 150 }, 200],
  ])('%s', (_n, over, at) => {
    const rs = [makeReminder({ id: 1, nextFireAt: 200 }), makeReminder({ id: 2, nextFireAt: null, ...over })];
    expect(nextReminder(rs, 100)?.at).toBe(at);
  });
  const at1430 = new Date('2026-12-16T14:30:00').getTime() / 1000;
  const until1500 = new Date('2026-12-16T15:00:00').getTime() / 1000;
  const now = new Date('2026-12-16T14:00:00').getTime();
  it.each([
    ['a one-time reminder waits', 'once', until1500, 'Waits until you resume'],
    ['a repeating one is skipped', 'daily', until1500, 'Skipped while paused'],
    ['a pause that ends before it', 'daily', at1430 - 60, null],
    ['no pause', 'daily', null, null],
  ] as const)('%s', (_n, type, pausedUntil, want) => {
    expect(pausedTag(makeReminder({ recurrenceType: type, nextFireAt: at1430 }), at1430, pausedUntil, now)).toBe(want);
  });
  it('a snooze that ends inside a pause waits too', () => {
    const snoozed = makeReminder({ recurrenceType: 'once', nextFireAt: null, lastFiredAt: at1430 - 600, snoozedUntil: at1430 });
    expect(pausedTag(snoozed, at1430, until1500, now)).toBe('Waits until you resume');
  });
  it('words the missed notice', () => {
    expect([missedLine(1), missedLine(3)]).toEqual([
      '1 reminder slipped by while Ivlora was closed or your computer was asleep.',
      '3 reminders slipped by while Ivlora was closed or your computer was asleep.',
    ]);
  });
});
