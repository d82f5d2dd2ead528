// Text the user wrote (titles, notes, type names) may be in any script: every
// place that shows it takes its direction from the text itself, so a
// right-to-left title lines up the same way in the tile, the calendar, the
// card preview, the types dialog and the chooser.
import { fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AgendaDay } from '../../src/lib/types';
import { builtinCategories, makeBoot, makeReminder, mainShell, mountMain, settle } from './fixtures';

const sec = (iso: string) => new Date(iso).getTime() / 1000;
const TITLE = 'اشرب الماء';
const NOTE = 'خذ استراحة قصيرة';
const TYPE = 'حديقة';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-12-16T10:00:00'));
  localStorage.clear();
});

/** Every element showing exactly `text` sits in an element whose direction is its own text's. */
function expectOwnDirection(text: string, within: HTMLElement = document.body) {
  const shown = [within, ...within.querySelectorAll('*')].filter(
    (el) => el.textContent === text && ![...el.children].some((c) => c.textContent === text),
  );
  expect(shown.length, `"${text}" is shown`).toBeGreaterThan(0);
  for (const el of shown) expect(el.closest('[dir]')?.getAttribute('dir'), el.outerHTML).toBe('auto');
}

async function openApp(enabled = true) {
  const garden = { id: 9, name: TYPE, icon: 'sprout', gradientId: 'lime', builtin: false, sortOrder: 7 };
  const categories = [...builtinCategories, garden];
  const r = makeReminder({ id: 1, title: TITLE, description: NOTE, categoryId: 9, enabled, nextFireAt: sec('2026-12-16T11:00:00') });
  const day: AgendaDay = {
    date: '2026-12-16',
    items: [{ reminderId: 1, title: TITLE, categoryId: 9, gradientId: null, kind: 'single', at: sec('2026-12-16T11:00:00'), status: 'upcoming', doneCount: 0, totalCount: 0, intervalMinutes: null, nextAt: null, icon: null }],
  };
  const shell = mainShell({ reminders: [r] })
    .on('bootstrap', () => ({ ...makeBoot(), categories }))
    .on('list_categories', () => categories)
    .on('agenda_range', () => [day]);
  await mountMain(shell);
  fireEvent.click(screen.getByRole('button', { name: 'Reminders' }));
  await settle();
}

describe('text the user wrote', () => {
  it('takes its own direction in the list, the filter, the calendar, the editor and the types dialog', async () => {
    localStorage.setItem('pavix.reminders.view', 'list');
    await openApp();
    expectOwnDirection(TITLE, document.querySelector('.rem-tile-grid') as HTMLElement);
    const show = screen.getByRole('group', { name: 'Show' });
    expectOwnDirection(TYPE, show);
    fireEvent.click(within(show).getByRole('button', { name: TYPE }));
    expectOwnDirection(TYPE, screen.getByRole('heading', { level: 1 }));

    fireEvent.click(screen.getByRole('button', { name: 'Calendar' }));
    await settle();
    expectOwnDirection(TITLE, screen.getByRole('region', { name: /Reminders on/ }));

    fireEvent.click(screen.getByTitle('Edit'));
    await settle();
    const editor = screen.getByRole('dialog', { name: 'Edit reminder' });
    const preview = within(editor).getByRole('complementary', { name: 'Preview' });
    expectOwnDirection(TITLE, preview);
    expectOwnDirection(NOTE, preview);
    expectOwnDirection(TYPE, preview);
    expectOwnDirection(TYPE, within(editor).getByRole('radiogroup', { name: 'Type' }));
    fireEvent.click(within(editor).getByRole('button', { name: 'Cancel' }));
    await settle();

    fireEvent.click(screen.getByRole('button', { name: 'Types' }));
    const types = screen.getByRole('dialog', { name: 'Reminder types' });
    expectOwnDirection(TYPE, types);
    fireEvent.click(within(types).getByRole('button', { name: `Edit ${TYPE}` }));
    expect(within(screen.getByRole('dialog', { name: 'Edit type' })).getByLabelText('Name').getAttribute('dir')).toBe('auto');
  });

  it('takes its own direction in the reminder chooser', async () => {
    await openApp(false);
    fireEvent.click(screen.getByRole('button', { name: 'Choose Reminders' }));
    await settle();
    const chooser = screen.getByRole('dialog', { name: 'Choose your reminders' });
    expectOwnDirection(TITLE, chooser);
    expectOwnDirection(TYPE, chooser);
  });

  it('keeps its own direction inside a toast, and the sentence its own', async () => {
    localStorage.setItem('pavix.reminders.view', 'list');
    await openApp();
    fireEvent.click(screen.getByRole('switch', { name: `Turn off ${TITLE}` }));
    await settle();
    const text = document.querySelector('.toast-text') as HTMLElement;
    expect(text.textContent).toBe(`“${TITLE}” is resting`);
    // A direction taken from the text itself skips isolated parts: the
    // sentence reads left to right though the title comes first.
    expect(text.getAttribute('dir')).toBe('auto');
    expect(text.querySelector('bdi')?.textContent).toBe(TITLE);
  });

  it('takes its own direction in the history and favourites of Progress', async () => {
    const r = makeReminder({ id: 1, title: TITLE, nextFireAt: sec('2026-12-16T11:00:00') });
    const done = { id: 1, reminderId: 1, title: TITLE, scheduledAt: sec('2026-12-16T09:00:00'), displayedAt: null, actedAt: sec('2026-12-16T09:01:00'), snoozedUntil: null, snoozeCount: 0, status: 'done' };
    await mountMain(mainShell({ reminders: [r] }).on('recent_history', () => [done]));
    fireEvent.click(screen.getByRole('button', { name: 'Progress' }));
    await settle();
    expectOwnDirection(TITLE, document.querySelector('.favourite-title')?.parentElement as HTMLElement);
    expectOwnDirection(TITLE, document.querySelector('.lately-title')?.parentElement as HTMLElement);
  });
});
