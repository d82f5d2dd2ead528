// The Reminders screen with the fake shell: search and type filter, the
// actions with their undo toasts, the context menu, the past reminders,
// the calendar and the types dialog.
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AgendaDay, Reminder, ReminderInput } from '../../src/lib/types';
import type { FakeShell } from '../fakeShell';
import { builtinCategories, makeReminder, mainShell, mountMain, settle } from './fixtures';

const sec = (iso: string) => new Date(iso).getTime() / 1000;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-12-16T10:00:00'));
  localStorage.clear();
});

async function openReminders(reminders: Reminder[], view: 'list' | 'calendar' = 'list', shell?: FakeShell) {
  localStorage.setItem('pavix.reminders.view', view);
  shell ??= mainShell({ reminders });
  await mountMain(shell);
  fireEvent.click(screen.getByRole('button', { name: 'Reminders' }));
  await settle();
  return shell;
}

const water = makeReminder({ id: 1, title: 'Sip', description: 'Water helps', categoryId: 2, nextFireAt: sec('2026-12-16T11:00:00') });
const stretch = makeReminder({ id: 2, title: 'Stretch', categoryId: 1, nextFireAt: sec('2026-12-17T09:00:00') });
const resting = makeReminder({ id: 3, title: 'Read', categoryId: 6, enabled: false });

describe('search and type filter', () => {
  it('finds a reminder by its note, says when nothing matches, and Escape clears', async () => {
    await openReminders([water, stretch, resting]);
    expect(screen.getByText('2 on, 1 resting')).toBeTruthy();
    const search = screen.getByRole('searchbox', { name: 'Search reminders' });
    fireEvent.change(search, { target: { value: 'water' } });
    expect(screen.getByText('Sip')).toBeTruthy();
    expect(screen.queryByText('Stretch')).toBeNull();
    fireEvent.change(search, { target: { value: 'yoga' } });
    expect(screen.getByText('No matches')).toBeTruthy();
    expect(screen.getByText('Nothing matches “yoga”.')).toBeTruthy();
    fireEvent.keyDown(search, { key: 'Escape' });
    expect((search as HTMLInputElement).value).toBe('');
    expect(screen.getByText('Stretch')).toBeTruthy();
  });

  it('clears the search from the empty state and from the field, with the focus back in the field', async () => {
    await openReminders([water, stretch]);
    const search = screen.getByRole('searchbox', { name: 'Search reminders' }) as HTMLInputElement;
    fireEvent.change(search, { target: { value: 'yoga' } });
    fireEvent.click(screen.getByRole('button', { name: 'Clear Search' }));
    expect(search.value).toBe('');
    expect(document.activeElement).toBe(search);
    expect(screen.getByText('Stretch')).toBeTruthy();
    fireEvent.change(search, { target: { value: 'sip' } });
    expect(screen.queryByText('Stretch')).toBeNull();
    search.blur();
    fireEvent.click(screen.getByRole('button', { name: 'Clear search' }));
    expect(search.value).toBe('');
    expect(document.activeElement).toBe(search);
    expect(screen.getByText('Stretch')).toBeTruthy();
  });

  it('a tile that takes another reminder on a search lets go of the focus it had', async () => {
    const walk = makeReminder({ id: 4, title: 'Walk', categoryId: 1, nextFireAt: sec('2026-12-16T12:00:00') });
    await openReminders([water, walk]);
    screen.getByRole('switch', { name: 'Turn off Sip' }).focus();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'walk' } });
    expect(screen.queryByRole('switch', { name: 'Turn off Sip' })).toBeNull();
    const other = screen.getByRole('switch', { name: 'Turn off Walk' });
    expect(document.activeElement).not.toBe(other);
    // Focus on a tile that keeps its reminder stays put.
    other.focus();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'wal' } });
    expect(document.activeElement).toBe(other);
  });

  it('shows an empty type, then the search empty state when searching in it', async () => {
    await openReminders([water]);
    fireEvent.click(within(screen.getByRole('group', { name: 'Show' })).getByRole('button', { name: 'Personal' }));
    expect(screen.getByRole('heading', { name: 'Personal' })).toBeTruthy();
    expect(screen.getByText('No Personal reminders yet')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'zzz' } });
    expect(screen.queryByText('No Personal reminders yet')).toBeNull();
    expect(screen.getByText('No matches')).toBeTruthy();
  });

  it('remembers the view', async () => {
    await openReminders([water], 'calendar');
    fireEvent.click(screen.getByRole('button', { name: 'List' }));
    expect(localStorage.getItem('pavix.reminders.view')).toBe('list');
  });
});

describe('actions', () => {
  it('switches a reminder off with an Undo that switches it back on', async () => {
    const shell = await openReminders([water]);
    shell.on('set_reminder_enabled', (a) => ({ ...water, enabled: a.enabled }));
    fireEvent.click(screen.getByRole('switch', { name: 'Turn off Sip' }));
    await settle();
    const toast = screen.getByText('“Sip” is resting').closest('.toast') as HTMLElement;
    fireEvent.click(within(toast).getByRole('button', { name: 'Undo' }));
    await settle();
    expect(shell.callsOf('set_reminder_enabled')).toEqual([
      { id: 1, enabled: false },
      { id: 1, enabled: true },
    ]);
  });

  it('shows no success toast and no reload when switching off fails', async () => {
    const shell = await openReminders([water]);
    shell.on('set_reminder_enabled', () => {
      throw 'Reminder not found.';
    });
    const reloads = shell.callsOf('list_reminders').length;
    fireEvent.click(screen.getByRole('switch', { name: 'Turn off Sip' }));
    await settle();
    expect(screen.getByText('Reminder not found.')).toBeTruthy();
    expect(screen.queryByText('“Sip” is resting')).toBeNull();
    expect(shell.callsOf('list_reminders').length).toBe(reloads);
  });

  it.each([
    ['duplicate', 'a'.repeat(118), `${'a'.repeat(118)} (`],
    ['duplicate', 'Stretch 🧘', 'Stretch 🧘 (copy)'],
  ])('the context menu %s saves a copy titled %#', async (choice, title, copy) => {
    const r = makeReminder({ id: 7, title, nextFireAt: sec('2026-12-16T12:00:00') });
    const shell = await openReminders([r]);
    const popup = vi.spyOn(shell, 'popupMenu').mockResolvedValue(choice);
    shell.on('save_reminder', (a) => ({ ...r, ...(a.input as object), id: 8 }));
    fireEvent.contextMenu(screen.getByTitle('Edit'));
    await settle();
    expect(popup.mock.calls[0][0].map((i) => ('id' in i ? i.id : '-'))).toEqual(['edit', 'preview', 'duplicate', '-', 'toggle', '-', 'delete']);
    const [{ input }] = shell.callsOf('save_reminder') as Array<{ input: ReminderInput }>;
    expect(input.title).toBe(copy);
    expect('id' in input).toBe(false);
    expect(screen.getByText(`Made a copy of “${title}”`)).toBeTruthy();
  });

  it('offers Use Again in place of Duplicate for a one-time reminder whose time has gone', async () => {
    const past = makeReminder({ id: 5, title: 'Rent', recurrenceType: 'once', scheduledDate: '2026-12-01', scheduledTimes: ['09:00'], lastFiredAt: sec('2026-12-01T09:00:00') });
    const shell = await openReminders([past]);
    const popup = vi.spyOn(shell, 'popupMenu').mockResolvedValue('reuse');
    fireEvent.contextMenu(screen.getByTitle('Use again'));
    await settle();
    expect(popup.mock.calls[0][0][2]).toEqual({ id: 'reuse', text: 'Use Again…' });
    expect(screen.getByRole('dialog', { name: 'Use again' })).toBeTruthy();
    expect(shell.callsOf('save_reminder')).toEqual([]);
  });

  it('ignores a menu that cannot be shown', async () => {
    const shell = await openReminders([water]);
    vi.spyOn(shell, 'popupMenu').mockRejectedValue(new Error('no menu'));
    fireEvent.click(screen.getByRole('button', { name: 'More actions for Sip' }));
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('a long list', () => {
  it('draws a screenful first and every tile soon after', async () => {
    const many = Array.from({ length: 130 }, (_, i) => makeReminder({ id: 100 + i, title: `R${i}`, nextFireAt: sec('2026-12-16T11:00:00') + i * 60 }));
    await openReminders(many);
    const tiles = () => document.querySelectorAll('.rem-tile:not(.rem-tile-new)').length;
    expect(tiles()).toBeLessThan(130);
    await waitFor(() => expect(tiles()).toBe(130));
    expect(screen.getAllByTitle('Edit')[0].textContent).toContain('R0');
  });
});

describe('past one-time reminders', () => {
  it('shows five, newest first, until Show all', async () => {
    const past = Array.from({ length: 6 }, (_, i) =>
      makeReminder({ id: 10 + i, title: `Once ${i}`, recurrenceType: 'once', lastFiredAt: sec(`2026-12-0${i + 1}T09:00:00`) }),
    );
    await openReminders(past);
    const section = screen.getByRole('region', { name: 'Past one-time reminders' });
    const titles = () => within(section).getAllByTitle('Use again').map((b) => b.textContent);
    expect(titles()).toHaveLength(5);
    expect(titles()[0]).toContain('Once 5');
    fireEvent.click(within(section).getByRole('button', { name: 'Show all 6' }));
    expect(titles()).toHaveLength(6);
    expect(within(section).getByRole('button', { name: 'Show fewer' })).toBeTruthy();
  });
});

describe('a snoozed one-time reminder', () => {
  it('is on, with its snooze on the tile, and not among the past ones', async () => {
    const snoozed = makeReminder({
      id: 7, title: 'Call Mum', recurrenceType: 'once', scheduledDate: '2026-12-16', scheduledTimes: ['09:50'],
      lastFiredAt: sec('2026-12-16T09:50:00'), snoozedUntil: sec('2026-12-16T10:10:00'),
    });
    await openReminders([snoozed]);
    expect(screen.getByText('1 on')).toBeTruthy();
    expect(screen.getByText('Snoozed · 10:10 AM')).toBeTruthy();
    expect(screen.getByRole('switch', { name: 'Turn off Call Mum' })).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'Past one-time reminders' })).toBeNull();
    expect(screen.queryByTitle('Use again')).toBeNull();
  });
});

describe('calendar', () => {
  const item = (reminderId: number, at: string, over = {}) => ({
    reminderId, title: `R${reminderId}`, categoryId: 2, gradientId: null, kind: 'single' as const, at: sec(at), status: 'upcoming',
    doneCount: 0, totalCount: 0, intervalMinutes: null, nextAt: null, icon: null, ...over,
  });

  it('asks for 42 days from the Monday, draws dots and the day panel, and drops a late reply', async () => {
    const shell = mainShell({ reminders: [water] });
    const held = shell.hold('agenda_range');
    await openReminders([water], 'calendar', shell);
    expect(shell.callsOf('agenda_range')[0]).toEqual({ start: '2026-11-30', days: 42 });
    expect(screen.getByText('Loading…')).toBeTruthy();
    const december = [...held];
    fireEvent.click(screen.getByRole('button', { name: 'Next month' }));
    const days: AgendaDay[] = [
      { date: '2026-12-16', items: [1, 2, 3, 4, 5].map((id, i) => item(id, `2026-12-16T1${i}:00:00`)) },
    ];
    december.forEach((d) => d.resolve([]));
    await settle();
    // The December reply came after the month moved on, so January is still loading.
    expect(screen.getByText('Loading…')).toBeTruthy();
    fireEvent.click(within(document.querySelector('.cal-head') as HTMLElement).getByRole('button', { name: 'Today' }));
    await settle();
    held[held.length - 1].resolve(days);
    await settle();
    const today = screen.getByRole('button', { name: /December 16, 5 reminders/ });
    expect(today.textContent).toContain('+2');
    const panel = screen.getByRole('region', { name: /Reminders on Wednesday, December 16/ });
    expect(within(panel).getByText('Today')).toBeTruthy();
    expect(within(panel).getByText('December 16 · 5 reminders · 0 done')).toBeTruthy();
    expect(within(panel).getAllByText('Next')).toHaveLength(1);
    // Reminders 2 to 5 are gone from the store: their items are disabled.
    expect(within(panel).getAllByTitle('This reminder was deleted')).toHaveLength(4);
    expect(within(panel).getAllByText('Deleted')).toHaveLength(4);
  });

  it('moves the selection into the next month with the arrow keys', async () => {
    vi.setSystemTime(new Date('2026-12-31T10:00:00'));
    const shell = await openReminders([], 'calendar');
    shell.on('agenda_range', () => []);
    fireEvent.keyDown(screen.getByRole('button', { name: /December 31/ }), { key: 'ArrowRight' });
    await settle();
    expect(screen.getByRole('heading', { name: 'January 2027' })).toBeTruthy();
    expect(screen.getByRole('button', { name: /Friday, January 1,/ }).getAttribute('aria-pressed')).toBe('true');
  });
});

describe('Ctrl+F', () => {
  const ctrlF = () => fireEvent.keyDown(document.activeElement ?? document, { key: 'f', ctrlKey: true });

  it('takes the focus to the search field', async () => {
    await openReminders([water]);
    ctrlF();
    expect(document.activeElement).toBe(screen.getByRole('searchbox', { name: 'Search reminders' }));
  });

  it.each([
    ['the types dialog', 'Types', 'Reminder types'],
    ['the editor', 'New reminder', 'New reminder'],
  ])('leaves the focus in %s open over the screen', async (_name, opener, dialogName) => {
    await openReminders([water]);
    fireEvent.click(screen.getAllByRole('button', { name: opener })[0]);
    await settle();
    const dialog = screen.getByRole('dialog', { name: dialogName });
    const focused = document.activeElement;
    expect(dialog.contains(focused)).toBe(true);
    ctrlF();
    expect(document.activeElement).toBe(focused);
  });
});

describe('types dialog', () => {
  it('asks before deleting a type with reminders; built-in types have no delete', async () => {
    const custom = { id: 9, name: 'Garden', icon: 'sprout', gradientId: 'lime', builtin: false, sortOrder: 7 };
    const shell = mainShell({ reminders: [1, 2, 3].map((id) => makeReminder({ id, categoryId: 9, nextFireAt: 1 })) });
    shell.on('list_categories', () => [custom]).on('delete_category', () => []);
    await openReminders([], 'list', shell);
    fireEvent.click(screen.getByRole('button', { name: 'Types' }));
    const dialog = screen.getByRole('dialog', { name: 'Reminder types' });
    expect(within(dialog).getByText('3 reminders · starts lime')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete Garden' }));
    const confirm = screen.getByRole('dialog', { name: 'Delete “Garden”?' });
    expect(within(confirm).getByText('Its 3 reminders stay, without a category.')).toBeTruthy();
    fireEvent.click(within(confirm).getByRole('button', { name: 'Delete Type' }));
    await settle();
    expect(shell.callsOf('delete_category')).toEqual([{ id: 9 }]);
    expect(screen.getByText('Type deleted')).toBeTruthy();
  });

  it('shows every reminder again when the type it is filtered to is deleted', async () => {
    const custom = { id: 9, name: 'Garden', icon: 'sprout', gradientId: 'lime', builtin: false, sortOrder: 7 };
    const garden = makeReminder({ id: 21, title: 'Water the roses', categoryId: 9, nextFireAt: sec('2026-12-16T11:00:00') });
    const shell = mainShell({ reminders: [garden, stretch] });
    shell.on('list_categories', () => [...builtinCategories, custom]).on('delete_category', () => builtinCategories);
    await openReminders([], 'list', shell);
    const show = () => within(screen.getByRole('group', { name: 'Show' }));
    fireEvent.click(show().getByRole('button', { name: 'Garden' }));
    expect(screen.getByRole('heading', { level: 1, name: 'Garden' })).toBeTruthy();
    expect(screen.queryByText('Stretch')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Types' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Reminder types' })).getByRole('button', { name: 'Delete Garden' }));
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Delete “Garden”?' })).getByRole('button', { name: 'Delete Type' }));
    await settle();
    fireEvent.click(within(screen.getByRole('dialog', { name: 'Reminder types' })).getByRole('button', { name: 'Done' }));
    await settle();

    expect(screen.getByRole('heading', { level: 1, name: 'Reminders' })).toBeTruthy();
    expect(screen.getByText('2 on')).toBeTruthy();
    expect(show().getByRole('button', { name: 'All' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByText('Water the roses')).toBeTruthy();
    expect(screen.getByText('Stretch')).toBeTruthy();
  });

  it('sends one save for a double press, and takes presses again once it is answered', async () => {
    const shell = await openReminders([]);
    const held = shell.hold('save_category');
    fireEvent.click(screen.getByRole('button', { name: 'Types' }));
    fireEvent.click(screen.getByRole('button', { name: 'New Type' }));
    const form = screen.getByRole('dialog', { name: 'New type' });
    fireEvent.change(within(form).getByLabelText('Name'), { target: { value: 'Garden' } });
    const save = within(form).getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    fireEvent.click(save);
    fireEvent.click(save);
    await settle();
    expect(shell.callsOf('save_category')).toHaveLength(1);
    expect(save.disabled).toBe(true);
    held[0].reject('That name is taken.');
    await settle();
    expect(save.disabled).toBe(false);
    expect(screen.getByText('That name is taken.')).toBeTruthy();
  });

  it('saves a new type with the defaults and returns to the list', async () => {
    const shell = await openReminders([]);
    shell.on('save_category', () => []);
    fireEvent.click(screen.getByRole('button', { name: 'Types' }));
    expect(within(screen.getByRole('dialog')).queryByRole('button', { name: /^Delete / })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'New Type' }));
    const form = screen.getByRole('dialog', { name: 'New type' });
    const save = within(form).getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(within(form).getByLabelText('Name'), { target: { value: 'Garden' } });
    fireEvent.click(within(form).getByRole('radio', { name: 'sprout' }));
    fireEvent.click(save);
    await settle();
    expect(shell.callsOf('save_category')).toEqual([{ input: { id: null, name: 'Garden', icon: 'sprout', gradientId: 'aqua' } }]);
    expect(screen.getByRole('dialog', { name: 'Reminder types' })).toBeTruthy();
  });

  it('picks the icon with the arrows, the icons being one Tab stop on the chosen one', async () => {
    const shell = await openReminders([]);
    shell.on('save_category', () => []);
    fireEvent.click(screen.getByRole('button', { name: 'Types' }));
    fireEvent.click(screen.getByRole('button', { name: 'New Type' }));
    const form = screen.getByRole('dialog', { name: 'New type' });
    fireEvent.change(within(form).getByLabelText('Name'), { target: { value: 'Garden' } });
    const icons = () => within(form).getByRole('radiogroup', { name: 'Icon' });
    const stops = () => within(icons()).getAllByRole('radio').filter((r) => r.tabIndex === 0).map((r) => r.getAttribute('aria-label'));
    expect(stops()).toEqual(['sparkles']);
    const radios = within(icons()).getAllByRole('radio');
    const at = radios.findIndex((r) => r.getAttribute('aria-label') === 'sparkles');
    const next = radios[(at + 1) % radios.length].getAttribute('aria-label');
    radios[at].focus();
    fireEvent.keyDown(radios[at], { key: 'ArrowRight' });
    expect(stops()).toEqual([next]);
    expect(document.activeElement).toBe(within(icons()).getByRole('radio', { name: next! }));
    fireEvent.click(within(form).getByRole('button', { name: 'Save' }));
    await settle();
    expect(shell.callsOf('save_category')).toEqual([{ input: { id: null, name: 'Garden', icon: next, gradientId: 'aqua' } }]);
  });
});
