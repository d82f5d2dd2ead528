import { describe, expect, it } from 'vitest';
import {
  chooserDoneText,
  crashNoteCount,
  crashNotesHint,
  sectionOf,
  toggleWorkingDay,
  updateRow,
  workingHoursValid,
} from '../src/main/settings/settingsRules';
import type { Reminder, UpdateStatus } from '../src/lib/types';

describe('working hours', () => {
  it.each([
    ['09:00', '17:00', true],
    ['18:00', '09:00', false],
    ['18:00', '19:00', true],
    ['09:00', '09:00', false],
    ['00:00', '23:59', true],
  ])('%s to %s valid: %s', (start, end, ok) => {
    expect(workingHoursValid(start, end)).toBe(ok);
  });

  it.each([
    [[0, 1, 2, 3, 4], 5, [0, 1, 2, 3, 4, 5]],
    [[6, 0], 3, [0, 3, 6]],
    [[0, 2], 2, [0]],
    [[4], 4, null],
  ])('toggling %j with %i gives %j', (days, day, out) => {
    expect(toggleWorkingDay(days, day)).toEqual(out);
  });
});

describe('crash notes', () => {
  const note = (when: string) => `== ${when} Ivlora 1.1.0\npanic: boom\n  at somewhere\n`;
  it.each([
    ['', 0],
    [note('2026-06-01'), 1],
    [note('2026-06-01') + '\n' + note('2026-06-02'), 2],
    ['text without headers\n  == indented is not one', 0],
  ])('%#: %i notes', (text, n) => {
    expect(crashNoteCount(text)).toBe(n);
  });

  it('hint counts in words', () => {
    expect(crashNotesHint(1)).toMatch(/^Ivlora did not close normally 1 time\. These notes/);
    expect(crashNotesHint(2)).toMatch(/^Ivlora did not close normally 2 times\. /);
    expect(crashNotesHint(2)).toContain('Send them only if you want to help fix it.');
  });
});

describe('update row', () => {
  const status = (over: Partial<UpdateStatus>): UpdateStatus => ({
    state: 'idle', current: '1.1.0', version: null, notes: null, progress: null, error: null, ...over,
  });
  it.each([
    [status({ state: 'off' }), 'Updates turn on in the published version of Ivlora.', 'none'],
    [status({ state: 'checking' }), 'Checking for updates…', 'checking'],
    [status({ state: 'none' }), "You're on the latest version.", 'check'],
    [status({ state: 'available', version: '1.2.0', notes: 'Faster.' }), 'Faster.', 'install'],
    [status({ state: 'downloading', version: '1.2.0' }), 'Downloading Ivlora 1.2.0…', 'progress'],
    [status({ state: 'downloading', version: '1.2.0', progress: 0.416 }), 'Downloading Ivlora 1.2.0…: 42%', 'progress'],
    [status({ state: 'downloading', version: '1.2.0', progress: 0 }), 'Downloading Ivlora 1.2.0…: 0%', 'progress'],
    [status({ state: 'downloading', version: '1.2.0', progress: 1 }), 'Downloading Ivlora 1.2.0…: 100%', 'progress'],
    [status({ state: 'installing' }), 'Installing. Ivlora will restart in a moment.', 'progress'],
    [status({ state: 'error', error: 'Offline', version: '1.2.0' }), 'Offline', 'install'],
    [status({ state: 'error', error: 'Offline' }), 'Offline', 'check'],
    [status({ state: 'idle' }), 'Ivlora checks for updates on its own.', 'check'],
  ])('%# %s', (s, hint, control) => {
    const row = updateRow(s);
    expect(row.hint).toBe(hint);
    expect(row.control).toBe(control);
  });

  // The status carries the download as a fraction of 1; the bar is filled in percent.
  it.each([
    [null, null],
    [Number.NaN, null],
    [0, 0],
    [0.004, 0],
    [0.005, 1],
    [0.416, 42],
    [0.999, 100],
    [1, 100],
    [1.2, 100],
    [-0.1, 0],
  ])('progress %s fills the bar to %s', (progress, percent) => {
    expect(updateRow(status({ state: 'downloading', version: '1.2.0', progress })).percent).toBe(percent);
    expect(updateRow(status({ state: 'installing', progress })).percent).toBe(percent);
  });

  it('an available update leads with its version in bold text', () => {
    expect(updateRow(status({ state: 'available', version: '1.2.0' }))).toMatchObject({ lead: 'Ivlora 1.2.0 is ready.', hint: '' });
  });
});

describe('chooser result', () => {
  const r = (id: number, enabled: boolean, nextFireAt: number | null, snoozedUntil: number | null = null) =>
    ({ id, title: `R${id}`, enabled, nextFireAt, snoozedUntil }) as Reminder;
  const clock = (at: number) => `@${at}`;
  const now = 100;
  it.each([
    [[r(1, false, 5)], 'No reminders on. Choose some any time from Reminders.'],
    [[r(1, true, null)], '1 reminder on.'],
    [[r(1, true, 300), r(2, true, 200), r(3, true, 400), r(4, false, 100)], '3 reminders on. Next: R2 at @200.'],
    [[r(1, true, null), r(2, true, 900)], '2 reminders on. Next: R2 at @900.'],
    // A snooze ending before every next firing comes first, even on a one-time reminder.
    [[r(1, true, 300), r(2, true, 900, 150)], '2 reminders on. Next: R2 at @150.'],
    [[r(1, true, 300), r(2, true, null, 150)], '2 reminders on. Next: R2 at @150.'],
    // An ended snooze counts for nothing.
    [[r(1, true, 300), r(2, true, 900, 50)], '2 reminders on. Next: R1 at @300.'],
  ])('%#', (list, text) => {
    expect(chooserDoneText(list, clock, now)).toBe(text);
  });
});

describe('remembered section', () => {
  it.each([
    ['schedule', 'schedule'], ['data', 'data'], ['app', 'app'], [null, 'screen'], ['junk', 'screen'], ['', 'screen'],
  ])('%j opens %s', (stored, id) => {
    expect(sectionOf(stored)).toBe(id);
  });
});
