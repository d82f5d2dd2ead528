// The reminder editor in the main window: what blocks saving, what the
// footer says when the back end refuses, and the undo after a delete.
import { fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Reminder, ReminderInput } from '../../src/lib/types';
import { PAST_TEXT, WINDOW_ORDER_TEXT, WINDOW_TEXT } from '../../src/main/shared/firing';
import { makeReminder, mainShell, mountMain, settle } from './fixtures';

beforeEach(() => {
  // Only the clock is pinned: promises and timers run as usual.
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-12-16T10:07:00'));
});

async function openNew() {
  fireEvent.click(screen.getByRole('button', { name: 'New reminder' }));
  await settle();
  return screen.getByRole('dialog', { name: 'New reminder' });
}

const saveButton = (dialog: HTMLElement, name: RegExp = /Add Reminder/) => within(dialog).getByRole('button', { name });
/** The footer line beside the save button. */
const footerText = (dialog: HTMLElement) => (saveButton(dialog, /Add Reminder|Save/).closest('.editor-foot') as HTMLElement).textContent;
const typeTitle = (dialog: HTMLElement, text: string) =>
  fireEvent.change(within(dialog).getByRole('textbox', { name: 'What should Ivlora remind you about?' }), { target: { value: text } });

describe('editor checks', () => {
  it('needs a title, and blocks an interval whose window is shorter than the gap', async () => {
    await mountMain();
    const dialog = await openNew();
    expect(document.activeElement).toBe(within(dialog).getByRole('textbox', { name: 'What should Ivlora remind you about?' }));
    expect((saveButton(dialog) as HTMLButtonElement).disabled).toBe(true);
    typeTitle(dialog, '   ');
    expect((saveButton(dialog) as HTMLButtonElement).disabled).toBe(true);
    typeTitle(dialog, 'Stretch');
    expect((saveButton(dialog) as HTMLButtonElement).disabled).toBe(false);

    fireEvent.click(within(dialog).getByRole('button', { name: 'Every few minutes' }));
    fireEvent.click(within(dialog).getByRole('switch', { name: 'Only during working hours' }));
    fireEvent.change(within(dialog).getByLabelText('From'), { target: { value: '09:00' } });
    fireEvent.change(within(dialog).getByLabelText('Until'), { target: { value: '10:00' } });
    const every = within(within(dialog).getByRole('radiogroup', { name: 'Every' }));
    fireEvent.click(every.getByRole('radio', { name: '1 h 30 min' }));
    expect(within(dialog).getByText(WINDOW_TEXT)).toBeTruthy();
    expect(footerText(dialog)).toContain(WINDOW_TEXT);
    expect((saveButton(dialog) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(every.getByRole('radio', { name: '1 h' }));
    expect(within(dialog).queryByText(WINDOW_TEXT)).toBeNull();
    expect(within(dialog).getByText('First reminder: Tomorrow, 10:00 AM')).toBeTruthy();
  });

  it('blocks a one-time reminder whose time has passed and says so under the summary', async () => {
    await mountMain();
    const dialog = await openNew();
    typeTitle(dialog, 'Bill');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Once' }));
    fireEvent.change(within(dialog).getByLabelText('Time 1'), { target: { value: '08:00' } });
    expect(within(dialog).getByText(PAST_TEXT)).toBeTruthy();
    expect(footerText(dialog)).toContain(PAST_TEXT);
    expect(within(dialog).getByText('That time has already passed')).toBeTruthy();
    expect((saveButton(dialog) as HTMLButtonElement).disabled).toBe(true);
  });
});

/** The text that describes a control (its aria-describedby), empty without one. */
const descriptionOf = (el: HTMLElement) =>
  (el.getAttribute('aria-describedby') ?? '')
    .split(' ')
    .filter(Boolean)
    .map((id) => document.getElementById(id)?.textContent ?? '')
    .join(' ');

describe('editor footer', () => {
  // A check that shows while a time is typed is read out when Save is
  // reached, not as an alert at each keystroke; the alert is for a failed save.
  it.each([
    ['a one-time time that has passed', PAST_TEXT, (dialog: HTMLElement) => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Once' }));
      fireEvent.change(within(dialog).getByLabelText('Time 1'), { target: { value: '08:00' } });
    }],
    ['a window shorter than the gap', WINDOW_TEXT, (dialog: HTMLElement) => {
      fireEvent.click(within(dialog).getByRole('button', { name: 'Every few minutes' }));
      fireEvent.click(within(dialog).getByRole('switch', { name: 'Only during working hours' }));
      fireEvent.change(within(dialog).getByLabelText('From'), { target: { value: '09:00' } });
      fireEvent.change(within(dialog).getByLabelText('Until'), { target: { value: '10:00' } });
      fireEvent.click(within(within(dialog).getByRole('radiogroup', { name: 'Every' })).getByRole('radio', { name: '1 h 30 min' }));
    }],
  ])('gives the reason for %s to Save as its description, not as an alert', async (_name, text, block) => {
    await mountMain();
    const dialog = await openNew();
    typeTitle(dialog, 'Water');
    block(dialog);
    const save = saveButton(dialog) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    expect(descriptionOf(save)).toBe(text);
    expect(within(dialog).getByRole('alert').textContent).toBe('');
    expect(save.closest('.editor-foot')!.textContent).toContain(text);
  });


  it.each([
    ['the back end\u2019s own sentence', 'Keep the title under 120 characters.', 'Keep the title under 120 characters.'],
    ['a generic text for anything that is not text', new Error('boom'), 'Could not save the reminder.'],
  ])('shows %s and stays open; a change clears it', async (_name, failure, text) => {
    const shell = mainShell().on('save_reminder', () => {
      throw failure;
    });
    await mountMain(shell);
    const dialog = await openNew();
    typeTitle(dialog, 'Water');
    fireEvent.click(saveButton(dialog));
    await settle();
    expect(within(dialog).getByRole('alert').textContent).toBe(text);
    typeTitle(dialog, 'Water!');
    expect(within(dialog).getByRole('alert').textContent).toBe('');
  });

  it('saves with Ctrl+Enter, sends no times for an interval, toasts and closes', async () => {
    const shell = mainShell().on('save_reminder', (a) => makeReminder({ ...(a.input as object), id: 9 }));
    await mountMain(shell);
    const dialog = await openNew();
    typeTitle(dialog, '  Water  ');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Every few minutes' }));
    fireEvent.keyDown(dialog, { key: 'Enter', ctrlKey: true });
    await settle();
    const [{ input }] = shell.callsOf('save_reminder') as Array<{ input: ReminderInput }>;
    expect(input).toMatchObject({ id: null, recurrenceType: 'interval', scheduledTimes: [], intervalMinutes: 60, categoryId: 7, ringInQuiet: false });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByText('“Water” is all set')).toBeTruthy();
  });

  it('adds the quiet-hours sentence to the toast', async () => {
    const shell = mainShell({ settings: { quietEnabled: true } }).on('save_reminder', (a) => makeReminder({ ...(a.input as object), id: 9 }));
    await mountMain(shell);
    const dialog = await openNew();
    typeTitle(dialog, 'Late');
    fireEvent.change(within(dialog).getByLabelText('Time 1'), { target: { value: '23:00' } });
    expect(within(dialog).getByText("11:00 PM is in your quiet hours (10:00 PM to 7:00 AM). It won't ring then.")).toBeTruthy();
    fireEvent.click(saveButton(dialog));
    await settle();
    expect(screen.getByText("“Late” is all set. It won't ring during quiet hours.")).toBeTruthy();
  });

  it('writes the quiet times of a one-time reminder as the rest of the window does', async () => {
    const shell = mainShell({ settings: { quietEnabled: true } }).on('save_reminder', (a) => makeReminder({ ...(a.input as object), id: 9 }));
    await mountMain(shell);
    const dialog = await openNew();
    typeTitle(dialog, 'Late');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Once' }));
    fireEvent.change(within(dialog).getByLabelText('Time 1'), { target: { value: '23:00' } });
    expect(within(dialog).getByText('11:00 PM is in your quiet hours (10:00 PM to 7:00 AM). It will wait until they end.')).toBeTruthy();
    expect(within(dialog).getByRole('button', { name: 'Move to 7:00 AM' })).toBeTruthy();
    fireEvent.click(saveButton(dialog));
    await settle();
    expect(screen.getByText('“Late” is all set. It will wait until 7:00 AM.')).toBeTruthy();
  });
});

describe('interval window', () => {
  /** A new interval draft in a window of its own (the working hours as they stand). */
  const ownWindowDraft = async (shell = mainShell()) => {
    await mountMain(shell);
    const dialog = await openNew();
    typeTitle(dialog, 'Water');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Every few minutes' }));
    fireEvent.click(within(dialog).getByRole('switch', { name: 'Only during working hours' }));
    return dialog;
  };

  it('says beside the disabled button that an overnight window must end after it starts', async () => {
    const dialog = await ownWindowDraft();
    fireEvent.change(within(dialog).getByLabelText('From'), { target: { value: '06:00' } });
    fireEvent.change(within(dialog).getByLabelText('Until'), { target: { value: '02:00' } });
    expect((saveButton(dialog) as HTMLButtonElement).disabled).toBe(true);
    expect(footerText(dialog)).toContain(WINDOW_ORDER_TEXT);
    expect(descriptionOf(saveButton(dialog))).toBe(WINDOW_ORDER_TEXT);
    expect(within(dialog).queryByText(WINDOW_TEXT)).toBeNull();
    fireEvent.change(within(dialog).getByLabelText('Until'), { target: { value: '22:00' } });
    expect(descriptionOf(saveButton(dialog))).toBe('');
    expect((saveButton(dialog) as HTMLButtonElement).disabled).toBe(false);
  });

  it('keeps the own window when its From time is cleared, and saves it whole', async () => {
    const shell = mainShell().on('save_reminder', (a) => makeReminder({ ...(a.input as object), id: 9 }));
    const dialog = await ownWindowDraft(shell);
    const working = within(dialog).getByRole('switch', { name: 'Only during working hours' });
    const from = within(dialog).getByLabelText('From') as HTMLInputElement;
    fireEvent.change(from, { target: { value: '' } });
    expect(working.getAttribute('aria-checked')).toBe('false');
    expect((within(dialog).getByLabelText('From') as HTMLInputElement).value).toBe('09:00');
    fireEvent.click(saveButton(dialog));
    await settle();
    const [{ input }] = shell.callsOf('save_reminder') as Array<{ input: ReminderInput }>;
    expect(input).toMatchObject({ recurrenceType: 'interval', windowStart: '09:00', windowEnd: '18:00', recurrenceDays: [0, 1, 2, 3, 4] });
  });
});

describe('delete from the editor', () => {
  // The back end's list follows its deletes.
  const open = async (reminders: Reminder[]) => {
    const shell = mainShell({ reminders }).on('delete_reminder', (a) => {
      reminders.splice(reminders.findIndex((r) => r.id === a.id), 1);
      return null;
    });
    await mountMain(shell);
    fireEvent.click(screen.getByRole('button', { name: 'Reminders' }));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'List' }));
    return shell;
  };

  it('offers Undo, which saves the same content as a new reminder', async () => {
    const r = makeReminder({ id: 4, title: 'Stretch', description: 'Up!', nextFireAt: 1 });
    const shell = await open([r]);
    fireEvent.click(screen.getAllByTitle('Edit')[0]);
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'Edit reminder' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await settle();
    expect(shell.callsOf('delete_reminder')).toEqual([{ id: 4 }]);
    expect(screen.queryByRole('dialog')).toBeNull();
    const toast = screen.getByText('Deleted “Stretch”').closest('.toast') as HTMLElement;
    fireEvent.click(within(toast).getByRole('button', { name: 'Undo' }));
    await settle();
    const [{ input }] = shell.callsOf('save_reminder') as Array<{ input: ReminderInput }>;
    expect('id' in input).toBe(false);
    expect(input).toMatchObject({ title: 'Stretch', description: 'Up!', recurrenceType: 'daily' });
  });

  it('offers Use Again instead of an undo the back end would refuse', async () => {
    const past = makeReminder({ id: 5, title: 'Pay rent', recurrenceType: 'once', scheduledDate: '2026-12-10', scheduledTimes: ['09:00'], lastFiredAt: 1 });
    const shell = await open([past]);
    fireEvent.click(screen.getByRole('button', { name: 'Delete Pay rent' }));
    await settle();
    const toast = screen.getByText('Deleted “Pay rent”').closest('.toast') as HTMLElement;
    expect(within(toast).queryByRole('button', { name: 'Undo' })).toBeNull();
    fireEvent.click(within(toast).getByRole('button', { name: 'Use Again' }));
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'Use again' });
    fireEvent.click(within(dialog).getByRole('button', { name: /Save/ }));
    await settle();
    const [{ input }] = shell.callsOf('save_reminder') as Array<{ input: ReminderInput }>;
    expect('id' in input).toBe(false);
    expect(input).toMatchObject({ title: 'Pay rent', recurrenceType: 'once', scheduledDate: '2026-12-16', scheduledTimes: ['10:30'], enabled: true });
  });
});

describe('editor choice groups', () => {
  const group = (dialog: HTMLElement, name: string) => within(dialog).getByRole('radiogroup', { name });
  const tabStops = (g: HTMLElement) =>
    within(g)
      .getAllByRole('radio')
      .filter((r) => r.tabIndex === 0)
      .map((r) => r.getAttribute('aria-label'));
  const press = (g: HTMLElement, key: string) => {
    const from = within(g).getAllByRole('radio').find((r) => r.tabIndex === 0)!;
    from.focus();
    fireEvent.keyDown(from, { key });
  };

  it.each([
    ['Picture', 13, 'Custom'],
    ['Type', 7, 'Custom'],
    ['Snooze for', 9, 'Usual (10 min)'],
    ['Card colour', 12, 'Butter'],
  ])('%s is one Tab stop among its %d options, on the chosen one', async (name, count, chosen) => {
    await mountMain();
    const g = group(await openNew(), name);
    expect(within(g).getAllByRole('radio')).toHaveLength(count);
    expect(tabStops(g)).toEqual([chosen]);
    expect(within(g).getByRole('radio', { name: chosen }).getAttribute('aria-checked')).toBe('true');
  });

  it('chooses picture, snooze and colour with the arrows, and saves what was chosen', async () => {
    const shell = mainShell().on('save_reminder', (a) => makeReminder({ ...(a.input as object), id: 9 }));
    await mountMain(shell);
    const dialog = await openNew();
    typeTitle(dialog, 'Water');
    press(group(dialog, 'Picture'), 'ArrowRight');
    expect(document.activeElement).toBe(within(dialog).getByRole('radio', { name: 'Water' }));
    press(group(dialog, 'Snooze for'), 'End');
    press(group(dialog, 'Card colour'), 'ArrowLeft');
    expect(tabStops(group(dialog, 'Card colour'))).toEqual(['Cloud']);
    fireEvent.click(saveButton(dialog));
    await settle();
    const [{ input }] = shell.callsOf('save_reminder') as Array<{ input: ReminderInput }>;
    expect(input).toMatchObject({ icon: 'droplet', snoozeDuration: 120, gradientId: 'cloud', categoryId: 7 });
  });

  it('takes the interval from the Every chips with the arrows, one Tab stop on the chosen gap', async () => {
    const shell = mainShell().on('save_reminder', (a) => makeReminder({ ...(a.input as object), id: 9 }));
    await mountMain(shell);
    const dialog = await openNew();
    typeTitle(dialog, 'Stretch');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Every few minutes' }));
    const every = group(dialog, 'Every');
    expect(within(every).getAllByRole('radio')).toHaveLength(6);
    expect(tabStops(every)).toEqual(['1 h']);
    press(every, 'ArrowLeft');
    expect(tabStops(group(dialog, 'Every'))).toEqual(['45 min']);
    expect(document.activeElement).toBe(within(group(dialog, 'Every')).getByRole('radio', { name: '45 min' }));
    // A gap of one's own leaves no chip chosen; the first is then the Tab stop.
    fireEvent.change(within(dialog).getByRole('spinbutton', { name: 'Custom minutes' }), { target: { value: '50' } });
    expect(tabStops(group(dialog, 'Every'))).toEqual(['20 min']);
    expect(within(group(dialog, 'Every')).queryByRole('radio', { checked: true })).toBeNull();
    press(group(dialog, 'Every'), 'End');
    fireEvent.click(saveButton(dialog));
    await settle();
    const [{ input }] = shell.callsOf('save_reminder') as Array<{ input: ReminderInput }>;
    expect(input).toMatchObject({ recurrenceType: 'interval', intervalMinutes: 120 });
  });

  it('moves to another type with the arrows; the picture choice goes with Custom', async () => {
    await mountMain();
    const dialog = await openNew();
    press(group(dialog, 'Type'), 'ArrowLeft');
    expect(tabStops(group(dialog, 'Type'))).toEqual(['Personal']);
    expect(document.activeElement).toBe(within(dialog).getByRole('radio', { name: 'Personal' }));
    expect(within(dialog).queryByRole('radiogroup', { name: 'Picture' })).toBeNull();
    // The colour follows the type until one is chosen by hand.
    expect(tabStops(group(dialog, 'Card colour'))).toEqual(['Rose']);
  });
});
