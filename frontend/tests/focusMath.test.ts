import { describe, expect, it } from 'vitest';
import {
  customMinutes,
  cycleOf,
  focusArtName,
  focusTotals,
  headline,
  lengthChange,
  nextChoice,
  progressOf,
  remainingMs,
  sentences,
} from '../src/main/focus/focusMath';
import type { FocusState, StatsReply } from '../src/lib/types';

const lengths = { focusMinutes: 25, shortBreakMinutes: 5, longBreakMinutes: 15 };

function state(over: Partial<FocusState> = {}): FocusState {
  return {
    phase: 'idle', running: false, endsAt: null, remainingMs: 1500000, durationMs: 1500000,
    startedAt: null, completedInCycle: 0, nextPhase: 'focus', ...over,
  };
}

describe('custom minutes', () => {
  it.each([
    ['', undefined], ['  ', undefined], ['0', undefined], ['abc', undefined], ['0.2', undefined],
    ['50', 50], ['1', 1], ['240', 240], ['999', 240], ['-5', 1], ['12.6', 13],
  ])('%j gives %j', (text, minutes) => {
    expect(customMinutes(text)).toBe(minutes);
  });
});

describe('remaining time', () => {
  const now = 1_000_000;
  it.each([
    ['idle, empty field, short break chosen', state(), 'short_break', '', 5 * 60000],
    ['idle, field 50', state(), 'focus', '50', 50 * 60000],
    ['idle, field 999 shows the largest length', state(), 'focus', '999', 240 * 60000],
    ['idle, field 0 falls back to the planned length', state(), 'long_break', '0', 15 * 60000],
    ['running', state({ phase: 'focus', running: true, endsAt: now + 61000 }), 'focus', '', 61000],
    ['running past its end', state({ phase: 'focus', running: true, endsAt: now - 5 }), 'focus', '', 0],
    ['paused', state({ phase: 'short_break', remainingMs: 42000 }), 'focus', '50', 42000],
  ] as const)('%s', (_n, s, chosen, field, ms) => {
    expect(remainingMs(s, chosen, field, lengths, now)).toBe(ms);
  });

  it.each([
    [state(), 300000, 0],
    [state({ phase: 'focus', running: true, durationMs: 1000 }), 250, 0.75],
    [state({ phase: 'focus', durationMs: 0 }), 0, 1],
  ])('progress %#', (s, remaining, p) => {
    expect(progressOf(s, remaining)).toBe(p);
  });
});

describe('cycle', () => {
  it.each([
    ['focus, 6 of every 4', state({ phase: 'focus', completedInCycle: 6 }), 4, 2, 2, '2 of 4 focus sessions done · then a long break'],
    ['idle after a long break', state({ completedInCycle: 4 }), 4, 0, -1, 'Long break after 4 focus sessions'],
    ['first focus', state({ phase: 'focus' }), 4, 0, 0, '0 of 4 focus sessions done · then a long break'],
    ['short break after one', state({ phase: 'short_break', completedInCycle: 1 }), 3, 1, -1, '1 of 3 focus sessions done · then a long break'],
  ])('%s', (_n, s, every, done, current, text) => {
    expect(cycleOf(s, every)).toEqual({ n: every, done, current, text });
  });
});

describe('phase words and pictures', () => {
  it.each([
    [state(), 'focus', 'Ready when you are', 'focus-ready'],
    [state({ phase: 'focus', running: true }), 'focus', "You're in the zone", 'focus-running'],
    [state({ phase: 'short_break', running: true }), 'break', 'Enjoy the break', 'focus-short-break'],
    [state({ phase: 'long_break', running: true }), 'break', 'Enjoy the break', 'focus-long-break'],
    [state({ phase: 'long_break' }), 'break', 'Paused for now', 'focus-paused'],
  ] as const)('%#', (s, tone, text, art) => {
    expect(headline(s, tone)).toBe(text);
    expect(focusArtName(s)).toBe(art);
  });

  it('chooses the next phase, focus when the back end names none', () => {
    expect(nextChoice(state({ nextPhase: 'long_break' }))).toBe('long_break');
    expect(nextChoice(state({ nextPhase: 'idle' }))).toBe('focus');
  });

  it('breaks a line after each full stop followed by space', () => {
    expect(sentences('Step away properly. You earned it.')).toEqual(['Step away properly.', 'You earned it.']);
    expect(sentences('One thing at a time.')).toEqual(['One thing at a time.']);
  });
});

describe('focus minutes of today and the week', () => {
  const day = (date: string, focusMinutes: number, focusSessions: number) => ({
    date, done: 0, dismissed: 0, snoozed: 0, missed: 0, focusMinutes, focusSessions,
  });
  it('reads today from the last day and the week from the totals', () => {
    const stats = {
      days: [day('2026-06-13', 90, 3), day('2026-06-14', 25, 1)],
      weekFocusMinutes: 115,
    } as unknown as StatsReply;
    expect(focusTotals(stats)).toEqual({ todaySessions: 1, todayMinutes: 25, weekMinutes: 115 });
  });
  it.each([[null], [{ days: [], weekFocusMinutes: 0 } as unknown as StatsReply]])('nothing known is all zero %#', (stats) => {
    expect(focusTotals(stats)).toEqual({ todaySessions: 0, todayMinutes: 0, weekMinutes: 0 });
  });
});

describe('length fields', () => {
  it.each([
    ['13', 4, 2, 12, undefined],
    ['1.4', 4, 2, 12, undefined],
    ['5.6', 4, 2, 12, 6],
    ['4', 4, 2, 12, undefined],
    ['', 4, 2, 12, undefined],
    ['x', 25, 1, 240, undefined],
    ['241', 25, 1, 240, undefined],
    ['30', 25, 1, 240, 30],
  ])('%j over %i in %i..%i gives %j', (text, current, min, max, out) => {
    expect(lengthChange(text, current, min, max)).toBe(out);
  });
});
