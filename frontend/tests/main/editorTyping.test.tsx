// Typing in the reminder editor draws the editor alone: the screen behind
// it, with every reminder it lists, is not drawn again for each key, nor
// Today's day row (every item of the day) as the editor comes and goes.
import { fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ScreenProps } from '../../src/main/frame/nav';
import type { AgendaItem } from '../../src/lib/types';
import { makeReminder, mainShell, mountMain, settle } from './fixtures';

const renders = { today: 0, reminders: 0, strip: 0 };

// The real screens, each counting the times it is drawn.
vi.mock('../../src/main/today/TodayScreen', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../src/main/today/TodayScreen')>();
  return {
    TodayScreen: (props: ScreenProps) => {
      renders.today++;
      return real.TodayScreen(props);
    },
  };
});
vi.mock('../../src/main/reminders/RemindersScreen', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../src/main/reminders/RemindersScreen')>();
  return {
    RemindersScreen: (props: ScreenProps) => {
      renders.reminders++;
      return real.RemindersScreen(props);
    },
  };
});

vi.mock('../../src/main/today/DayStrip', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../src/main/today/DayStrip')>();
  return {
    DayStrip: (props: Parameters<typeof real.DayStrip>[0]) => {
      renders.strip++;
      return real.DayStrip(props);
    },
  };
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-12-16T10:07:00'));
});

const reminders = Array.from({ length: 40 }, (_, i) =>
  makeReminder({ id: i + 1, title: `Reminder ${i + 1}`, nextFireAt: Date.parse('2026-12-16T12:00:00') / 1000 + i * 600 }),
);

describe('typing in the editor', () => {
  it.each([
    ['Today', 'today', null],
    ['Reminders', 'reminders', '2'],
  ] as const)('leaves the %s screen behind it as it was', async (_name, key, shortcut) => {
    await mountMain(mainShell({ reminders }));
    if (shortcut) fireEvent.keyDown(window, { key: shortcut, ctrlKey: true });
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'New reminder' }));
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'New reminder' });
    const title = within(dialog).getByRole('textbox', { name: 'What should Ivlora remind you about?' });
    const before = renders[key];
    expect(before).toBeGreaterThan(0);
    for (const text of ['D', 'Dr', 'Dri', 'Drin', 'Drink']) fireEvent.change(title, { target: { value: text } });
    await settle();
    expect(within(dialog).getByRole('heading', { name: 'Drink' })).toBeTruthy();
    expect(renders[key]).toBe(before);
  });

  it("leaves Today's day row as it was while the editor opens and closes", async () => {
    const agenda = reminders.map(
      (r): AgendaItem => ({
        reminderId: r.id, title: r.title, categoryId: null, gradientId: null, kind: 'single', at: r.nextFireAt!, status: 'upcoming',
        doneCount: 0, totalCount: 0, intervalMinutes: null, nextAt: null, icon: null,
      }),
    );
    await mountMain(mainShell({ reminders, agenda }));
    await settle();
    // The row stands for every item, though it draws only those near its view.
    expect(document.querySelector('.strip [role=listitem]')?.getAttribute('aria-setsize')).toBe(String(reminders.length));
    const before = renders.strip;
    expect(before).toBeGreaterThan(0);
    fireEvent.click(screen.getByRole('button', { name: 'New reminder' }));
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'New reminder' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(renders.strip).toBe(before);
  });
});
