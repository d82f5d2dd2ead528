// Typing in the reminder editor draws the editor alone: the screen behind
// it, with every reminder it lists, is not drawn again for each key.
import { fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ScreenProps } from '../../src/main/frame/nav';
import { makeReminder, mainShell, mountMain, settle } from './fixtures';

const renders = { today: 0, reminders: 0 };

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
});
