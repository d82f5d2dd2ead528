import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Category, ReminderInput } from '../src/lib/types';
import { addDays, dayKey, monthGrid, weekdayIndex } from '../src/main/shared/clock';
import {
  type DraftContext,
  type DraftState,
  MAX_TIMES,
  draftToSave,
  initDraft,
  reduceDraft,
} from '../src/main/editor/draft';
import { reminderIdeas, reminderToInput } from '../src/main/shared/reminderInput';
import { makeReminder } from './main/fixtures';
import {
  type ScheduleSettings,
  PAST_TEXT,
  WINDOW_ORDER_TEXT,
  WINDOW_TEXT,
  blockingChecks,
  defaultStartTime,
  estimateNextFire,
  firingLine,
  quietNote,
  refusedAsPast,
} from '../src/main/shared/firing';

const base: ScheduleSettings = {
  quietEnabled: false,
  quietStart: '22:00',
  quietEnd: '07:00',
  workingEnabled: true,
  workingStart: '08:30',
  workingEnd: '17:30',
  workingDays: [0, 1, 2, 3, 4],
};

// Wednesday 16 December 2026 in the pinned zone.
const at = (hhmm: string, day = '2026-12-16') => new Date(`${day}T${hhmm}:00`);
const local = (d: Date | null) =>
  d && `${dayKey(d)} ${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;

const categories: Category[] = [
  { id: 1, name: 'Hydration', icon: 'droplet', gradientId: 'sky', builtin: true, sortOrder: 0 },
  { id: 2, name: 'Physical wellness', icon: 'person-standing', gradientId: 'emerald-flow', builtin: true, sortOrder: 1 },
  { id: 3, name: 'Personal', icon: 'heart', gradientId: 'rose', builtin: true, sortOrder: 2 },
  { id: 7, name: 'Custom', icon: 'sparkles', gradientId: 'cosmic-blue', builtin: true, sortOrder: 6 },
];

// A draft is a stored reminder as input, without its id.
const draft = (over: Partial<ReminderInput>): ReminderInput => ({
  ...reminderToInput(makeReminder({ recurrenceDays: [], intervalMinutes: 60 })),
  id: null,
  ...over,
});

describe('defaultStartTime', () => {
  it.each([
    ['quarter past rounds to the half hour', '10:07', base, '2026-12-16 10:30'],
    ['22:30 itself is allowed', '22:15', base, '2026-12-16 22:30'],
    ['later than 22:30 goes to tomorrow at the working start', '22:16', base, '2026-12-17 08:30'],
    ['without working hours tomorrow is at nine', '22:16', { ...base, workingEnabled: false }, '2026-12-17 09:00'],
    ['past midnight is tomorrow', '23:50', base, '2026-12-17 08:30'],
    ['a start in quiet hours moves to tomorrow', '20:40', { ...base, quietEnabled: true, quietStart: '21:00' }, '2026-12-17 08:30'],
    ['already on the hour stays', '09:45', base, '2026-12-16 10:00'],
  ])('%s', (_name, now, settings, want) => {
    const got = defaultStartTime(settings, at(now));
    expect(`${got.date} ${got.time}`).toBe(want);
  });
});

describe('estimateNextFire', () => {
  it.each<[string, string, Partial<ReminderInput>, ScheduleSettings, string | null]>([
    ['once without a date', '10:00', { recurrenceType: 'once' }, base, null],
    ['once later today, first time after now', '10:00', { recurrenceType: 'once', scheduledDate: '2026-12-16', scheduledTimes: ['12:00', '09:00', '11:00'] }, base, '2026-12-16 11:00'],
    ['once whose times have all passed', '13:00', { recurrenceType: 'once', scheduledDate: '2026-12-16', scheduledTimes: ['12:00'] }, base, null],
    ['daily later today', '08:00', { scheduledTimes: ['09:00'] }, base, '2026-12-16 09:00'],
    ['daily once today has passed', '10:00', { scheduledTimes: ['09:00'] }, base, '2026-12-17 09:00'],
    ['daily skips blank times', '10:00', { scheduledTimes: ['', '11:00'] }, base, '2026-12-16 11:00'],
    ['weekly on Sunday only', '10:00', { recurrenceType: 'weekly', recurrenceDays: [6], scheduledTimes: ['09:00'] }, base, '2026-12-20 09:00'],
    ['weekly on today, time passed, a week on', '10:00', { recurrenceType: 'weekly', recurrenceDays: [2], scheduledTimes: ['09:00'] }, base, '2026-12-23 09:00'],
    ['weekly with no days never rings', '10:00', { recurrenceType: 'weekly', recurrenceDays: [] }, base, null],
    ['interval without window, working hours off: 8:00 + step', '06:00', { recurrenceType: 'interval', intervalMinutes: 45 }, { ...base, workingEnabled: false }, '2026-12-16 08:45'],
    ['interval in working hours, next slot', '10:00', { recurrenceType: 'interval', intervalMinutes: 60 }, base, '2026-12-16 10:30'],
    ['interval in working hours skips the weekend', '18:00', { recurrenceType: 'interval', intervalMinutes: 60 }, base, '2026-12-17 09:30'],
    ['interval: its own days are ignored without a window', '18:00', { recurrenceType: 'interval', recurrenceDays: [5], intervalMinutes: 60 }, base, '2026-12-17 09:30'],
    ['interval with its own window and days', '10:00', { recurrenceType: 'interval', windowStart: '09:00', windowEnd: '10:00', recurrenceDays: [4], intervalMinutes: 60 }, base, '2026-12-18 10:00'],
    ['interval step is at least five minutes', '09:00', { recurrenceType: 'interval', windowStart: '09:00', windowEnd: '10:00', intervalMinutes: 1 }, base, '2026-12-16 09:05'],
    ['interval without a value steps an hour', '09:00', { recurrenceType: 'interval', windowStart: '09:00', windowEnd: '12:00', intervalMinutes: null }, base, '2026-12-16 10:00'],
  ])('%s', (_name, now, over, settings, want) => {
    expect(local(estimateNextFire(draft(over), settings, at(now)))).toBe(want);
  });
});

describe('blocking checks', () => {
  it.each<[string, Partial<ReminderInput>, string[]]>([
    ['a window shorter than the gap', { recurrenceType: 'interval', windowStart: '09:00', windowEnd: '10:00', intervalMinutes: 90 }, [WINDOW_TEXT]],
    ['a window exactly one gap long', { recurrenceType: 'interval', windowStart: '09:00', windowEnd: '10:00', intervalMinutes: 60 }, []],
    ['a window that ends before it starts', { recurrenceType: 'interval', windowStart: '18:00', windowEnd: '09:00', intervalMinutes: 30 }, [WINDOW_ORDER_TEXT]],
    ['an overnight window longer than the gap', { recurrenceType: 'interval', windowStart: '06:00', windowEnd: '02:00', intervalMinutes: 60 }, [WINDOW_ORDER_TEXT]],
    ['a window that ends as it starts', { recurrenceType: 'interval', windowStart: '09:00', windowEnd: '09:00', intervalMinutes: 20 }, [WINDOW_ORDER_TEXT]],
    ['a one-time reminder in the past', { recurrenceType: 'once', scheduledDate: '2026-12-15', scheduledTimes: ['09:00'] }, [PAST_TEXT]],
    ['a one-time reminder ahead', { recurrenceType: 'once', scheduledDate: '2026-12-17', scheduledTimes: ['09:00'] }, []],
  ])('%s', (_name, over, want) => {
    expect(blockingChecks(draft(over), base, at('10:00'))).toEqual(want);
  });
});

describe('refusedAsPast (the back end allows 30 s)', () => {
  const now = at('10:00');
  it.each<[string, Partial<ReminderInput>, boolean]>([
    ['30 s ago passes', { recurrenceType: 'once', scheduledDate: '2026-12-16', scheduledTimes: ['09:59'] }, true],
    ['judged by the latest time', { recurrenceType: 'once', scheduledDate: '2026-12-16', scheduledTimes: ['08:00', '23:59'] }, false],
    ['switched off is not judged', { recurrenceType: 'once', enabled: false, scheduledDate: '2026-12-15', scheduledTimes: ['09:00'] }, false],
    ['repeating is not judged', { recurrenceType: 'daily', scheduledDate: '2026-12-15' }, false],
    ['an unreadable date is left to validation', { recurrenceType: 'once', scheduledDate: 'soon', scheduledTimes: ['09:00'] }, false],
  ])('%s', (_name, over, want) => {
    expect(refusedAsPast(draft(over), now)).toBe(want);
  });
  it('allows a time up to 30 s ago', () => {
    const d = draft({ recurrenceType: 'once', scheduledDate: '2026-12-16', scheduledTimes: ['10:00'] });
    expect(refusedAsPast(d, new Date(at('10:00').getTime() + 30_000))).toBe(false);
    expect(refusedAsPast(d, new Date(at('10:00').getTime() + 31_000))).toBe(true);
  });
});

describe('draft reducer', () => {
  const ctx = (now = '10:07', settings = base): DraftContext => ({ settings, categories, now: at(now) });
  const start = (c = ctx(), args = {}) => initDraft(args, c);
  const run = (s: DraftState, c: DraftContext, ...actions: Parameters<typeof reduceDraft>[1][]) =>
    actions.reduce((acc, a) => reduceDraft(acc, a, c), s);

  it('starts a new reminder daily in Custom with the type colour and the default start', () => {
    const { draft: d, colourByHand } = start();
    expect(d).toMatchObject({ categoryId: 7, recurrenceType: 'daily', scheduledTimes: ['10:30'], recurrenceDays: [0, 1, 2, 3, 4], intervalMinutes: 60, gradientId: 'periwinkle', enabled: true });
    expect(colourByHand).toBe(false);
    expect(start(ctx(), { categoryId: 1 }).draft.gradientId).toBe('sky');
  });

  it('changes the colour with the type until a swatch is chosen', () => {
    const c = ctx();
    let s = run(start(c), c, { type: 'category', id: 1 });
    expect(s.draft.gradientId).toBe('sky');
    s = run(s, c, { type: 'colour', gradientId: 'butter' }, { type: 'category', id: 3 });
    expect(s.draft.gradientId).toBe('butter');
  });

  it('keeps its own picture only in Custom', () => {
    const c = ctx();
    const s = run(start(c), c, { type: 'set', patch: { icon: 'leaf' } });
    expect(run(s, c, { type: 'category', id: 7 }).draft.icon).toBe('leaf');
    expect(run(s, c, { type: 'category', id: 3 }).draft.icon).toBeNull();
  });

  it.each([
    ['at 10:00 a past daily time becomes today at the default start', '10:00', '2026-12-16', '10:30'],
    ['at 23:00 it becomes tomorrow at the chosen time', '23:00', '2026-12-17', '08:00'],
  ])('switching to once: %s', (_name, now, date, time) => {
    const c = ctx(now);
    const s = run(start(c), c, { type: 'set', patch: { scheduledTimes: ['08:00'] } }, { type: 'repeat', repeat: 'once' });
    expect(s.draft.scheduledDate).toBe(date);
    expect(s.draft.scheduledTimes).toEqual([time]);
  });

  it('keeps a future date when switching to once and clears it when leaving once', () => {
    const c = ctx();
    let s = run(start(c), c, { type: 'set', patch: { recurrenceType: 'weekly', scheduledDate: '2026-12-20', scheduledTimes: ['18:00'] } }, { type: 'repeat', repeat: 'once' });
    expect([s.draft.scheduledDate, s.draft.scheduledTimes]).toEqual(['2026-12-20', ['18:00']]);
    s = run(s, c, { type: 'repeat', repeat: 'interval' });
    expect(s.draft).toMatchObject({ scheduledDate: null, recurrenceDays: [], intervalMinutes: 60 });
    s = run(s, c, { type: 'set', patch: { recurrenceDays: [] } }, { type: 'repeat', repeat: 'weekly' });
    expect(s.draft.recurrenceDays).toEqual([0, 1, 2, 3, 4]);
  });

  it('adds times three hours on, wrapping the hour, and stops at twelve', () => {
    const c = ctx();
    let s = run(start(c), c, { type: 'set', patch: { scheduledTimes: ['22:30'] } }, { type: 'addTime' });
    expect(s.draft.scheduledTimes).toEqual(['22:30', '01:30']);
    s = run(s, c, { type: 'set', patch: { scheduledTimes: [] } }, { type: 'addTime' });
    expect(s.draft.scheduledTimes).toEqual(['09:00']);
    for (let i = 0; i < 20; i++) s = reduceDraft(s, { type: 'addTime' }, c);
    expect(s.draft.scheduledTimes).toHaveLength(MAX_TIMES);
  });

  it('applies ideas and removing the last restores the draft from before the first', () => {
    const c = ctx();
    const before = run(start(c), c, { type: 'set', patch: { title: 'mine' } });
    const water = reminderIdeas[0];
    const walk = reminderIdeas.find((i) => i.short === 'Walk')!;
    let s = run(before, c, { type: 'idea', idea: water });
    expect(s.draft).toMatchObject({ title: 'Drink water 💧', categoryId: 1, gradientId: 'sky', icon: 'droplet', recurrenceType: 'interval', recurrenceDays: [], intervalMinutes: 60, scheduledTimes: ['10:30'] });
    s = run(s, c, { type: 'idea', idea: walk });
    expect(s.draft).toMatchObject({ title: 'Take a walk', categoryId: 2, recurrenceType: 'daily', scheduledTimes: ['16:00'], recurrenceDays: [0, 1, 2, 3, 4] });
    s = run(s, c, { type: 'idea', idea: walk });
    expect(s.draft).toEqual(before.draft);
    expect(s.colourByHand).toBe(false);
    expect(s.idea).toBeNull();
  });

  it('gives a one-time idea the start rule for its time, and keeps the type when none matches', () => {
    const c = ctx('11:00');
    const bill = reminderIdeas.find((i) => i.short === 'Bill')!;
    const s = run(start(c), c, { type: 'idea', idea: bill });
    expect(s.draft).toMatchObject({ recurrenceType: 'once', scheduledDate: '2026-12-16', scheduledTimes: ['11:30'], categoryId: 3 });
    expect(run(start(ctx('23:00')), ctx('23:00'), { type: 'idea', idea: bill }).draft).toMatchObject({ scheduledDate: '2026-12-17', scheduledTimes: ['10:00'] });
    const lunch = reminderIdeas.find((i) => i.short === 'Lunch')!;
    expect(run(start(c), c, { type: 'idea', idea: lunch }).draft.categoryId).toBe(7);
  });

  it('opens with an idea already applied', () => {
    const s = initDraft({ template: reminderIdeas[2] }, ctx());
    expect([s.idea, s.draft.intervalMinutes, s.colourByHand]).toEqual(['Rest your eyes 👀', 20, true]);
  });

  it('moves a late one-time quiet time to the quiet end on the next day', () => {
    const c = ctx('10:00', { ...base, quietEnabled: true });
    const s = run(start(c), c, { type: 'set', patch: { recurrenceType: 'once', scheduledDate: '2026-12-16', scheduledTimes: ['23:30'], ringInQuiet: true } }, { type: 'moveOutOfQuiet' });
    expect(s.draft).toMatchObject({ scheduledDate: '2026-12-17', scheduledTimes: ['07:00'], ringInQuiet: false });
  });

  it('merges moved daily times and sorts them', () => {
    const c = ctx('10:00', { ...base, quietEnabled: true });
    const s = run(start(c), c, { type: 'set', patch: { scheduledTimes: ['23:00', '12:00', '06:00'] } }, { type: 'moveOutOfQuiet' });
    expect(s.draft.scheduledTimes).toEqual(['07:00', '12:00']);
  });

  it('switches working hours off into an own window and on again clearing it', () => {
    const c = ctx();
    let s = run(start(c), c, { type: 'repeat', repeat: 'interval' }, { type: 'workingOnly', on: false });
    expect(s.draft).toMatchObject({ windowStart: '08:30', windowEnd: '17:30', recurrenceDays: [0, 1, 2, 3, 4] });
    s = run(s, c, { type: 'windowDays', days: [0, 1, 2, 3, 4, 5, 6] });
    expect(s.draft.recurrenceDays).toEqual([]);
    s = run(s, c, { type: 'workingOnly', on: true });
    expect(s.draft).toMatchObject({ windowStart: null, windowEnd: null, recurrenceDays: [] });
  });

  it.each([
    ['cleared', ''],
    ['half typed', '09:'],
    ['not a time', '25:00'],
  ])('keeps the own window and its mode when a window time is %s', (_n, value) => {
    const c = ctx();
    const own = run(start(c), c, { type: 'repeat', repeat: 'interval' }, { type: 'workingOnly', on: false });
    for (const edge of ['start', 'end'] as const) {
      const s = run(own, c, { type: 'window', edge, value });
      expect(s).toBe(own);
      expect(draftToSave(s.draft, base)).toMatchObject({ windowStart: '08:30', windowEnd: '17:30', recurrenceDays: [0, 1, 2, 3, 4] });
    }
    const moved = run(own, c, { type: 'window', edge: 'start', value: '10:00' }, { type: 'window', edge: 'end', value: '16:00' });
    expect(moved.draft).toMatchObject({ windowStart: '10:00', windowEnd: '16:00' });
  });

  it('any change clears the footer error', () => {
    const c = ctx();
    const s = run(start(c), c, { type: 'error', error: 'Give the reminder a title.' }, { type: 'set', patch: { title: 'x' } });
    expect(s.error).toBeNull();
  });

  it('opens a past reminder for use again as a one-time reminder that is on', () => {
    const reminder = { ...draft({ recurrenceType: 'daily' }), id: 4, categoryId: 3, enabled: false, nextFireAt: null, lastFiredAt: 1, snoozedUntil: null, createdAt: 0, updatedAt: 0 } as never;
    const s = initDraft({ reminder, reuse: true }, ctx());
    expect(s.draft).toMatchObject({ id: 4, recurrenceType: 'once', scheduledDate: '2026-12-16', scheduledTimes: ['10:30'], enabled: true });
  });

  it('saves interval drafts without times and quiet ringing only for quiet times', () => {
    const quiet = { ...base, quietEnabled: true };
    expect(draftToSave(draft({ recurrenceType: 'interval', scheduledTimes: ['09:00'], ringInQuiet: true }), quiet)).toMatchObject({ scheduledTimes: [], ringInQuiet: false });
    expect(draftToSave(draft({ scheduledTimes: ['23:00'], ringInQuiet: true }), quiet).ringInQuiet).toBe(true);
    expect(draftToSave(draft({ scheduledTimes: ['12:00'], ringInQuiet: true }), quiet).ringInQuiet).toBe(false);
  });
});

describe('local days across daylight-saving changes', () => {
  const zone = process.env.TZ;
  afterAll(() => {
    process.env.TZ = zone;
  });
  describe.each([
    ['Europe/Berlin', '2026-03-29', '2026-10-25'],
    ['America/New_York', '2026-03-08', '2026-11-01'],
  ])('%s', (tz, spring, autumn) => {
    beforeAll(() => {
      process.env.TZ = tz;
    });
    it.each([spring, autumn])('steps one calendar day over %s', (day) => {
      expect(addDays(addDays(day, -1), 2)).toBe(addDays(day, 1));
      expect(addDays(addDays(day, 1), -2)).toBe(addDays(day, -1));
      expect(dayKey(new Date(`${day}T23:30:00`))).toBe(day);
    });
    it('builds six whole weeks from a Monday over the change', () => {
      for (const month of [spring, autumn]) {
        const grid = monthGrid(month);
        expect(grid).toHaveLength(42);
        expect(weekdayIndex(grid[0])).toBe(0);
        expect(new Set(grid).size).toBe(42);
        grid.slice(1).forEach((key, i) => expect(addDays(grid[i], 1)).toBe(key));
      }
    });
    it('a daily time in the spring gap rings after the gap, the next day at the time', () => {
      const d = draft({ scheduledTimes: ['02:30'] });
      const got = estimateNextFire(d, base, new Date(`${spring}T00:00:00`))!;
      expect(dayKey(got)).toBe(spring);
      expect(got.getHours()).toBe(3);
      expect(local(estimateNextFire(d, base, new Date(`${spring}T12:00:00`)))).toBe(`${addDays(spring, 1)} 02:30`);
    });
  });
  it('a month that starts on a Sunday begins six days earlier', () => {
    process.env.TZ = 'Europe/Berlin';
    expect(monthGrid('2026-03-15')[0]).toBe('2026-02-23');
    expect(monthGrid('2026-06-15')[0]).toBe('2026-06-01');
  });
});

describe('firing line and quiet note', () => {
  const now = at('10:00');
  it.each<[string, Date | null, Partial<ReminderInput>, boolean, string, boolean]>([
    ['a past one-time draft', null, { recurrenceType: 'once' }, false, 'That time has already passed', true],
    ['nothing in the week', null, { recurrenceType: 'weekly' }, true, 'Not scheduled in the next week', false],
    ['new, today', at('11:30'), {}, false, 'First reminder: Today, 11:30 AM', false],
    ['editing, tomorrow', at('09:00', '2026-12-17'), {}, true, 'Next reminder: Tomorrow, 9:00 AM', false],
    ['later in the week', at('09:00', '2026-12-19'), {}, true, 'Next reminder: Sat, Dec 19, 9:00 AM', false],
  ])('%s', (_n, estimate, over, editing, text, error) => {
    expect(firingLine(draft(over), estimate, editing, now)).toEqual({ text, error });
  });

  const quiet = { ...base, quietEnabled: true };
  it.each<[string, Partial<ReminderInput>, string | null]>([
    ['no quiet time', { scheduledTimes: ['12:00'] }, null],
    ['one daily time', { scheduledTimes: ['23:00', '12:00'] }, "11:00 PM is in your quiet hours (10:00 PM to 7:00 AM). It won't ring then."],
    ['several one-time times', { recurrenceType: 'once', scheduledTimes: ['23:00', '06:00'] }, '11:00 PM, 6:00 AM are in your quiet hours (10:00 PM to 7:00 AM). It will wait until they end.'],
    ['set to ring anyway', { scheduledTimes: ['23:00'], ringInQuiet: true }, 'This one will ring during quiet hours.'],
    ['interval drafts have none', { recurrenceType: 'interval', scheduledTimes: ['23:00'] }, null],
  ])('%s', (_n, over, want) => {
    expect(quietNote(draft(over), quiet)).toBe(want);
  });
});
