import { describe, expect, it } from 'vitest';
import type { AgendaItem, Category, Reminder } from '../src/lib/types';
import {
  countLine,
  dayDots,
  dayGroups,
  dayItems,
  doneOfDay,
  filterReminders,
  isPastOnce,
  listGroups,
  partsSize,
  searchGroups,
  searchParts,
  splitReminders,
  typeParts,
} from '../src/main/reminders/logic';
import { copyTitle } from '../src/main/shared/reminderInput';
import { makeReminder } from './main/fixtures';

const sec = (iso: string) => new Date(iso).getTime() / 1000;
const now = new Date('2026-12-16T10:00:00'); // a Wednesday

let next = 1;
const reminder = (over: Partial<Reminder>): Reminder => makeReminder({ id: next++, title: 'r', categoryId: 1, ...over });

describe('filtered set', () => {
  const set = [
    reminder({ title: 'Drink', description: 'Water helps', categoryId: 1 }),
    reminder({ title: 'Stretch', categoryId: 2 }),
    reminder({ title: 'WATERFALL trip', categoryId: 2 }),
  ];
  it.each<[string, 'all' | number, string, string[]]>([
    ['finds the text in a note, in any case', 'all', '  water ', ['Drink', 'WATERFALL trip']],
    ['type and search together', 2, 'water', ['WATERFALL trip']],
    ['a blank search is no search', 1, '   ', ['Drink']],
    ['nothing matches', 'all', 'yoga', []],
  ])('%s', (_n, filter, search, want) => {
    expect(filterReminders(set, filter, search).map((r) => r.title)).toEqual(want);
  });
});

describe('parts of the set', () => {
  it('splits past one-time, active by next moment (none last) and resting', () => {
    const parts = splitReminders([
      reminder({ title: 'none', nextFireAt: null }),
      reminder({ title: 'late', nextFireAt: 300 }),
      reminder({ title: 'off', enabled: false, nextFireAt: null }),
      reminder({ title: 'early', nextFireAt: 100 }),
      reminder({ title: 'old', recurrenceType: 'once', lastFiredAt: 10 }),
      reminder({ title: 'newer', recurrenceType: 'once', enabled: false, lastFiredAt: 20 }),
      reminder({ title: 'once ahead', recurrenceType: 'once', nextFireAt: 200, lastFiredAt: 5 }),
    ], 0);
    expect(parts.active.map((r) => r.title)).toEqual(['early', 'once ahead', 'late', 'none']);
    expect(parts.resting.map((r) => r.title)).toEqual(['off']);
    expect(parts.past.map((r) => r.title)).toEqual(['newer', 'old']);
    expect(countLine(parts)).toBe('4 on, 1 resting');
    expect(countLine({ past: [], active: [], resting: parts.resting })).toBe('None on right now');
    expect(countLine({ past: [], active: parts.active, resting: [] })).toBe('4 on');
  });
});

describe('a snoozed one-time reminder', () => {
  // It has fired and has no next firing, yet it comes back when the snooze ends.
  const t = sec('2026-12-16T10:00:00');
  const fired = { recurrenceType: 'once' as const, nextFireAt: null, lastFiredAt: t - 600 };
  it.each<[string, Partial<Reminder>, 'active' | 'past' | 'resting']>([
    ['snoozed until later is active', { snoozedUntil: t + 300 }, 'active'],
    ['a snooze that has ended no longer holds it', { snoozedUntil: t - 1 }, 'past'],
    ['a snooze ending right now has ended', { snoozedUntil: t }, 'past'],
    ['never snoozed, it is past', { snoozedUntil: null }, 'past'],
    ['switched off while snoozed, it rests', { snoozedUntil: t + 300, enabled: false }, 'resting'],
  ])('%s', (_n, over, part) => {
    const r = reminder({ ...fired, ...over });
    const parts = splitReminders([r], t);
    expect({ active: parts.active, past: parts.past, resting: parts.resting }[part]).toEqual([r]);
    expect(partsSize(parts)).toBe(1);
    expect(isPastOnce(r, t)).toBe(part === 'past');
  });
  it('comes before the reminders that fire after its snooze ends, and sits in today', () => {
    const snoozed = reminder({ ...fired, title: 'snoozed', snoozedUntil: t + 300 });
    const later = reminder({ title: 'later', nextFireAt: t + 3600 });
    const parts = splitReminders([later, snoozed], t);
    expect(parts.active.map((r) => r.title)).toEqual(['snoozed', 'later']);
    expect(countLine(parts)).toBe('2 on');
    expect(listGroups(parts.active, now).map((g) => [g.key, g.reminders.length])).toEqual([['today', 2]]);
  });
  it('kept parts move it to the past once its snooze has ended, and back if the clock goes back', () => {
    const set = [reminder({ ...fired, title: 'snoozed', snoozedUntil: t + 300 })];
    const before = typeParts(set, 'all', t);
    expect(before.active.map((r) => r.title)).toEqual(['snoozed']);
    expect(typeParts(set, 'all', t + 299)).toBe(before);
    const after = typeParts(set, 'all', t + 300);
    expect(after.past.map((r) => r.title)).toEqual(['snoozed']);
    expect(typeParts(set, 'all', t + 400)).toBe(after);
    expect(typeParts(set, 'all', t).active.map((r) => r.title)).toEqual(['snoozed']);
  });
});

describe('list groups', () => {
  it('groups by the local day of the next moment, snoozed time first', () => {
    const groups = listGroups(
      [
        reminder({ title: 'snoozed', nextFireAt: sec('2026-12-20T09:00:00'), snoozedUntil: sec('2026-12-16T10:10:00') }),
        reminder({ title: 'overdue', nextFireAt: sec('2026-12-15T23:00:00') }),
        reminder({ title: 'late tonight', nextFireAt: sec('2026-12-16T23:59:00') }),
        reminder({ title: 'tomorrow', nextFireAt: sec('2026-12-17T00:01:00') }),
        reminder({ title: 'sunday', nextFireAt: sec('2026-12-20T09:00:00') }),
        reminder({ title: 'six days', nextFireAt: sec('2026-12-22T09:00:00') }),
        reminder({ title: 'a week', nextFireAt: sec('2026-12-23T09:00:00') }),
        reminder({ title: 'unplanned' }),
      ],
      now,
    );
    expect(groups.map((g) => [g.key, g.title, g.reminders.map((r) => r.title)])).toEqual([
      ['today', 'Today', ['snoozed', 'overdue', 'late tonight']],
      ['tomorrow', 'Tomorrow', ['tomorrow']],
      ['d4', 'Sunday', ['sunday']],
      ['d6', 'Tuesday', ['six days']],
      ['later', 'Later', ['a week']],
      ['none', 'Not scheduled right now', ['unplanned']],
    ]);
    expect(groups[0].subtitle).toBe('Wed, Dec 16');
    expect(groups[2].subtitle).toBe('Dec 20');
  });
});

describe('narrowing by a search', () => {
  // Kept parts and groups, narrowed, must say what working them out anew from the searched set says.
  const set = [
    reminder({ title: 'Water plants', nextFireAt: sec('2026-12-17T09:00:00') }),
    reminder({ title: 'Stretch', description: 'then water', nextFireAt: sec('2026-12-16T11:00:00') }),
    reminder({ title: 'Walk', nextFireAt: sec('2026-12-16T12:00:00') }),
    reminder({ title: 'water off', enabled: false }),
    reminder({ title: 'Water bill', recurrenceType: 'once', lastFiredAt: 50 }),
    reminder({ title: 'Waterless', nextFireAt: null }),
    reminder({ title: 'Call', description: 'about the waiter', nextFireAt: sec('2026-12-30T09:00:00') }),
  ];
  const all = splitReminders(set, sec('2026-12-16T10:00:00'));
  it.each(['water', ' WAT ', 'wa', 'zzz', '', 'plants\u0000then', 'r\u0000'])('searching %j', (search) => {
    const anew = splitReminders(filterReminders(set, 'all', search), sec('2026-12-16T10:00:00'));
    const narrowed = searchParts(all, search);
    expect(narrowed).toEqual(anew);
    expect(partsSize(narrowed)).toBe(anew.past.length + anew.active.length + anew.resting.length);
    expect(searchGroups(listGroups(all.active, now), search)).toEqual(listGroups(anew.active, now));
  });
  it('a blank search keeps the very same parts and groups', () => {
    const groups = listGroups(all.active, now);
    expect(searchParts(all, '  ')).toBe(all);
    expect(searchGroups(groups, '')).toBe(groups);
  });
  it('a title and a note are searched apart, never as one text', () => {
    expect(filterReminders(set, 'all', 'plants\u0000then')).toEqual([]);
    expect(filterReminders(set, 'all', 'stretchthen')).toEqual([]);
  });
});

describe('kept parts and groups', () => {
  const set = [
    reminder({ title: 'a', nextFireAt: sec('2026-12-16T23:00:00') }),
    reminder({ title: 'b', categoryId: 2, nextFireAt: sec('2026-12-17T09:00:00') }),
  ];
  it('are worked out again only for other records, another type or another day', () => {
    const t = sec('2026-12-16T10:00:00');
    const parts = typeParts(set, 'all', t);
    expect(typeParts(set, 'all', t + 30)).toBe(parts);
    expect(typeParts(set, 2, t).active.map((r) => r.title)).toEqual(['b']);
    expect(typeParts([...set], 'all', t)).not.toBe(parts);
    expect(typeParts([...set], 'all', t)).toEqual(parts);

    const groups = dayGroups(parts.active, now);
    expect(dayGroups(parts.active, new Date('2026-12-16T23:59:00'))).toBe(groups);
    const next = dayGroups(parts.active, new Date('2026-12-17T00:01:00'));
    expect(next.map((g) => [g.key, g.reminders.map((r) => r.title)])).toEqual([['today', ['a', 'b']]]);
    expect(groups.map((g) => g.key)).toEqual(['today', 'tomorrow']);
  });
});

describe('list groups over a clock change', () => {
  it.each([
    ['spring: a 23-hour night', '2026-03-28T23:30:00', '2026-03-29T23:00:00', 'tomorrow'],
    ['autumn: a 25-hour night', '2026-10-24T00:10:00', '2026-10-25T23:50:00', 'tomorrow'],
    ['a week on over the change', '2026-03-24T10:00:00', '2026-03-31T00:30:00', 'later'],
    ['six days on over the change', '2026-03-24T10:00:00', '2026-03-30T23:30:00', 'd6'],
  ])('%s', (_n, nowIso, atIso, key) => {
    expect(listGroups([reminder({ nextFireAt: sec(atIso) })], new Date(nowIso))[0].key).toBe(key);
  });
});

describe('copy title', () => {
  it.each([
    ['a short title', 'Stretch', 'Stretch (copy)'],
    ['118 characters cut to 120', 'a'.repeat(118), `${'a'.repeat(118)} (`],
    ['an emoji at the cut stays whole', `${'a'.repeat(119)}💧`, `${'a'.repeat(119)}💧`],
    ['emoji count as one character each', '💧'.repeat(115), `${'💧'.repeat(115)} (cop`],
  ])('%s', (_n, title, want) => {
    const got = copyTitle(title);
    expect(got).toBe(want);
    expect(Array.from(got).length).toBeLessThanOrEqual(120);
    expect(got).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/);
  });
});

describe('calendar day', () => {
  const categories: Category[] = [{ id: 1, name: 'A', icon: 'bell', gradientId: 'sky', builtin: true, sortOrder: 0 }];
  const byCat = (id: number | null) => categories.find((c) => c.id === id);
  const item = (over: Partial<AgendaItem>): AgendaItem => ({
    reminderId: 1, title: 't', categoryId: 1, gradientId: null, kind: 'single', at: 0, status: 'upcoming',
    doneCount: 0, totalCount: 0, intervalMinutes: null, nextAt: null, icon: null, ...over,
  });
  const rs = new Map<number, Reminder>([
    [1, reminder({ id: 1, description: 'with Water' })],
    [2, reminder({ id: 2, recurrenceType: 'once' })],
  ]);

  it('orders singles before interval items, each by time, and filters by the reminder note', () => {
    const items = [
      item({ reminderId: 9, kind: 'interval', at: 5, title: 'i2' }),
      item({ reminderId: 1, at: 20, title: 's2' }),
      item({ reminderId: 9, kind: 'interval', at: 1, title: 'i1' }),
      item({ reminderId: 2, at: 10, title: 's1', categoryId: 3 }),
    ];
    expect(dayItems(items, 'all', '', rs).map((i) => i.title)).toEqual(['s1', 's2', 'i1', 'i2']);
    expect(dayItems(items, 'all', 'water', rs).map((i) => i.title)).toEqual(['s2']);
    expect(dayItems(items, 3, '', rs).map((i) => i.title)).toEqual(['s1']);
  });

  it('draws three dots for five reminders, one-time first, and counts the rest', () => {
    const items = [1, 3, 3, 4, 5, 2, 6].map((id) => item({ reminderId: id, gradientId: id === 2 ? 'butter' : null }));
    const dots = dayDots(items, rs, byCat);
    expect(dots).toEqual({ colours: ['#F2BE1B', '#38A3E6', '#38A3E6'], more: 3 });
    expect(dayDots(items.slice(0, 5), rs, byCat).more).toBe(1);
  });

  it('counts done singles and interval done counts', () => {
    expect(doneOfDay([item({ status: 'done' }), item({ status: 'missed' }), item({ kind: 'interval', doneCount: 3, status: 'done' })])).toBe(4);
  });
});
