// The Reminders screen with the fake shell: search and type filter, the
// actions with their undo toasts, the context menu, the past reminders,
// the calendar and the types dialog.
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AgendaDay, Reminder, ReminderInput } from '../../src/lib/types';
import type { FakeShell } from '../fakeShell';
import { builtinCategories, dropFocus, makeReminder, mainShell, mountMain, settle } from './fixtures';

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

describe('actions with the keyboard', () => {
  const two = (n: number) => String(n).padStart(2, '0');
  const at = (hour: number, day = 16) => sec(`2026-12-${two(day)}T${two(hour)}:00:00`);
  const tiles = ['Sip', 'Walk', 'Nap'].map((title, i) => makeReminder({ id: 11 + i, title, nextFireAt: at(11 + i) }));
  const rests = ['Read', 'Write'].map((title, i) => makeReminder({ id: 21 + i, title, enabled: false }));
  const past = ['Rent', 'Tax'].map((title, i) =>
    makeReminder({ id: 31 + i, title, recurrenceType: 'once', scheduledDate: '2026-12-01', scheduledTimes: ['09:00'], lastFiredAt: at(9 - i, 1) }),
  );

  /** The reminder list of a fake back end that answers the actions the way the store would. */
  function backEnd(list: Reminder[]) {
    let stored = [...list];
    const shell = mainShell({ reminders: stored });
    shell
      .on('list_reminders', () => stored)
      .on('set_reminder_enabled', (a) => {
        stored = stored.map((r) => (r.id === a.id ? { ...r, enabled: a.enabled as boolean, nextFireAt: a.enabled ? r.nextFireAt : null } : r));
        return stored.find((r) => r.id === a.id);
      })
      .on('delete_reminder', (a) => {
        stored = stored.filter((r) => r.id !== a.id);
        return null;
      });
    return shell;
  }

  // What holds the focus: the title of its tile or row, or the screen.
  const focusedOn = () => {
    const a = document.activeElement as HTMLElement;
    const item = a.closest('.rem-tile-inner, .rem-row');
    return item ? item.querySelector('.rem-tile-title, .rem-row-title')!.textContent : a.tagName;
  };

  it.each([
    ['switching off a tile', tiles, { switch: 'Turn off Walk' }, 'Nap'],
    ['switching off the last tile', tiles, { switch: 'Turn off Nap' }, 'Walk'],
    ['switching off the only tile', tiles.slice(0, 1), { switch: 'Turn off Sip' }, 'MAIN'],
    ['deleting a tile from its menu', tiles, { menu: 'More actions for Sip', choice: 'delete' }, 'Walk'],
    ['switching off a tile from its menu', tiles, { menu: 'More actions for Walk', choice: 'toggle' }, 'Nap'],
    ['switching on a resting reminder', [...tiles, ...rests], { switch: 'Turn on Read' }, 'Write'],
    ['deleting a past reminder', past, { button: 'Delete Rent' }, 'Tax'],
  ])('%s leaves the focus on the reminder now in its place', async (_, list, how, landing) => {
    const press: { switch?: string; menu?: string; choice?: string; button?: string } = how;
    const shell = backEnd(list);
    await openReminders(list, 'list', shell);
    const name = press.switch ?? press.menu ?? press.button;
    const control = screen.getByRole(press.switch ? 'switch' : 'button', { name });
    if (press.choice) vi.spyOn(shell, 'popupMenu').mockResolvedValue(press.choice);
    control.focus();
    fireEvent.click(control);
    await settle(10);
    expect(screen.queryByRole(press.switch ? 'switch' : 'button', { name })).toBeNull();
    expect(focusedOn()).toBe(landing);
  });

  it('leaves a focus the user moved meanwhile where it is', async () => {
    const shell = backEnd(tiles);
    await openReminders(tiles, 'list', shell);
    const held = shell.hold('delete_reminder');
    vi.spyOn(shell, 'popupMenu').mockResolvedValue('delete');
    const more = screen.getByRole('button', { name: 'More actions for Sip' });
    more.focus();
    fireEvent.click(more);
    await settle();
    const search = screen.getByRole('searchbox');
    search.focus();
    held[0].resolve(null);
    await settle(10);
    expect(document.activeElement).toBe(search);
  });
});

describe('dialogs opened from a reminder, with the keyboard', () => {
  const at = (hour: number) => sec(`2026-12-16T${String(hour).padStart(2, '0')}:00:00`);
  const sip = makeReminder({ id: 11, title: 'Sip', nextFireAt: at(11) });
  const walk = makeReminder({ id: 12, title: 'Walk', nextFireAt: at(12) });
  const rent = makeReminder({ id: 31, title: 'Rent', recurrenceType: 'once', scheduledDate: '2026-12-01', scheduledTimes: ['09:00'], lastFiredAt: at(9) - 86400 * 15 });

  function backEnd(list: Reminder[], saved: (input: ReminderInput) => Partial<Reminder> = () => ({})) {
    let stored = [...list];
    const shell = mainShell({ reminders: stored });
    shell
      .on('list_reminders', () => stored)
      .on('save_reminder', (a) => {
        const input = a.input as ReminderInput;
        const r = { ...stored.find((x) => x.id === input.id)!, ...input, ...saved(input) } as Reminder;
        stored = [...stored.filter((x) => x.id !== r.id), r];
        return r;
      })
      .on('delete_reminder', (a) => {
        stored = stored.filter((r) => r.id !== a.id);
        return null;
      })
      .on('set_reminder_enabled', (a) => {
        stored = stored.map((r) => (r.id === a.id ? { ...r, enabled: a.enabled as boolean } : r));
        return stored.find((r) => r.id === a.id);
      });
    return shell;
  }
  const press = (el: HTMLElement) => {
    el.focus();
    fireEvent.click(el);
  };
  const focusedTile = () => {
    const a = document.activeElement as HTMLElement;
    return a.closest('.rem-tile-inner')?.querySelector('.rem-tile-title')?.textContent ?? a.tagName;
  };

  it('saving a past reminder again leaves the focus on its tile, the row it was opened from being gone', async () => {
    const shell = backEnd([sip, rent], () => ({ nextFireAt: at(13), lastFiredAt: null }));
    await openReminders([], 'list', shell);
    press(screen.getByTitle('Use again'));
    await settle();
    press(within(screen.getByRole('dialog', { name: 'Use again' })).getByRole('button', { name: /Save/ }));
    await settle(10);
    expect(screen.queryByTitle('Use again')).toBeNull();
    expect(focusedTile()).toBe('Rent');
  });

  it('an edit that moves the reminder to another place leaves the focus on its tile', async () => {
    const shell = backEnd([sip, walk], () => ({ nextFireAt: at(14) }));
    await openReminders([], 'list', shell);
    press(within(screen.getAllByTitle('Edit')[0].closest('.rem-tile-inner') as HTMLElement).getByTitle('Edit'));
    await settle();
    press(within(screen.getByRole('dialog', { name: 'Edit reminder' })).getByRole('button', { name: /Save/ }));
    await settle(10);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect([...document.querySelectorAll('.rem-tile-title')].map((t) => t.textContent)).toEqual(['Walk', 'Sip']);
    expect(focusedTile()).toBe('Sip');
  });

  it('deleting the only reminder in its editor leaves the focus on the screen', async () => {
    const shell = backEnd([sip]);
    await openReminders([], 'list', shell);
    press(screen.getByTitle('Edit'));
    await settle();
    press(within(screen.getByRole('dialog', { name: 'Edit reminder' })).getByRole('button', { name: 'Delete' }));
    await settle(10);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('main'));
  });

  it('finishing the chooser, whose button goes once a reminder is on, leaves the focus on the screen', async () => {
    const shell = backEnd([{ ...sip, enabled: false }]);
    await openReminders([], 'list', shell);
    press(screen.getByRole('button', { name: 'Choose Reminders' }));
    await settle();
    fireEvent.click(screen.getByRole('switch', { name: 'Sip' }));
    press(screen.getByRole('button', { name: 'Next' }));
    press(screen.getByRole('button', { name: 'Finish' }));
    await settle(15);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Choose Reminders' })).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('main'));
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

  it('is hinted as one word, as is Ctrl+N on the New reminder tile', async () => {
    await openReminders([water]);
    expect([...document.querySelectorAll('kbd')].map((k) => k.textContent)).toEqual(['Ctrl+F', 'Ctrl+N']);
  });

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

describe('types dialog, with the keyboard', () => {
  const garden = { id: 9, name: 'Garden', icon: 'sprout', gradientId: 'lime', builtin: false, sortOrder: 7 };
  const pond = { id: 10, name: 'Pond', icon: 'droplet', gradientId: 'sky', builtin: false, sortOrder: 8 };
  const dialog = () => within(screen.getByRole('dialog', { name: 'Reminder types' }));
  const press = (name: string) => {
    const button = screen.getAllByRole('button', { name }).at(-1)!;
    button.focus();
    fireEvent.click(button);
  };

  it('a refused save leaves the focus on the name, the webview having dropped it from the disabled Save', async () => {
    const shell = await openReminders([]);
    const held = shell.hold('save_category');
    press('Types');
    press('New Type');
    fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Garden' } });
    press('Save');
    await settle();
    dropFocus();
    expect(document.activeElement).toBe(document.body);
    held[0].reject('That name is taken.');
    await settle();
    expect(document.activeElement).toBe(screen.getByLabelText('Name'));
  });

  // Each step removes the button that has the focus; the focus must stay in the dialog, on the control named.
  it.each([
    ['saving a new type', ['New Type', 'Save'], 'Edit Lawn'],
    ['cancelling a new type', ['New Type', 'Cancel'], 'New Type'],
    ['saving an edited type', ['Edit Pond', 'Save'], 'Edit Pond'],
    ['cancelling an edit', ['Edit Pond', 'Cancel'], 'Edit Pond'],
    ['deleting a type', ['Delete Garden', 'Delete Type'], 'Edit Pond'],
    ['deleting the last type', ['Delete Pond', 'Delete Type'], 'Edit Garden'],
    ['not deleting a type', ['Delete Garden', 'Cancel'], 'Delete Garden'],
  ])('%s leaves the focus on a control of the dialog', async (_, steps, landing) => {
    const shell = mainShell();
    let list = [...builtinCategories, garden, pond];
    shell
      .on('list_categories', () => list)
      .on('save_category', (a) => {
        const input = a.input as { id: number | null; name: string };
        if (input.id == null) list = [...list, { ...garden, id: 11, name: input.name }];
        return list;
      })
      .on('delete_category', (a) => (list = list.filter((c) => c.id !== a.id)));
    await openReminders([], 'list', shell);
    press('Types');
    for (const step of steps) {
      if (step === 'Save') fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'Lawn' } });
      press(step);
      await settle();
    }
    expect(document.activeElement).toBe(dialog().getByRole('button', { name: landing }));
  });
});
