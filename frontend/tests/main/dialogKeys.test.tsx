// Every dialog of the main window keeps Tab and Shift+Tab inside it, with
// the keys as the webview reports them: Shift+Tab comes as an
// "Unidentified" key whose code is Tab.
import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Category, JourneyReply, Settings } from '../../src/lib/types';
import type { FakeShell } from '../fakeShell';
import { builtinCategories, mainShell, makeReminder, mountMain, settle } from './fixtures';

// jsdom lays nothing out; every element counts as visible here.
Object.defineProperty(HTMLElement.prototype, 'getClientRects', {
  configurable: true,
  value() {
    return [{}];
  },
});

const TABBABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]';

/** The page's Tab stops in document order, as the webview walks them. */
const tabStops = () =>
  [...document.querySelectorAll<HTMLElement>(TABBABLE)].filter((el) => el.tabIndex >= 0 && !el.closest('[inert], [hidden]'));

/** One press of Tab or Shift+Tab: the key goes to the page, and unless a handler took it the focus moves on. */
function press(shift: boolean) {
  const from = (document.activeElement as HTMLElement | null) ?? document.body;
  const key = shift ? { key: 'Unidentified', code: 'Tab', shiftKey: true } : { key: 'Tab', code: 'Tab' };
  if (!fireEvent.keyDown(from, key)) return;
  const stops = tabStops();
  const at = stops.indexOf(from);
  const next = shift ? stops[at <= 0 ? stops.length - 1 : at - 1] : stops[at === -1 || at === stops.length - 1 ? 0 : at + 1];
  act(() => next?.focus());
}

const mine: Category = { id: 8, name: 'Card C', icon: 'sparkles', gradientId: 'aqua', builtin: false, sortOrder: 7 };

const journey: JourneyReply = {
  firstDay: '2026-11-18',
  daysTogether: 30,
  letter: 30,
  remindersDone: 3,
  daysShowedUp: 2,
  bestStreak: 2,
  focusMinutes: 0,
  focusSessions: 0,
  topReminder: null,
  topReminderCount: 0,
};

const ctrl = (key: string) =>
  act(() => {
    fireEvent.keyDown(window, { key, ctrlKey: true });
  });
const click = async (name: string | RegExp, role = 'button') => {
  fireEvent.click(screen.getByRole(role, { name }));
  await settle();
};

type Case = [name: string, settings: Partial<Settings>, setUp: (shell: FakeShell) => void, openIt: () => Promise<void>];
const none = () => {};

// Each dialog: the settings to start with, the shell's answers, and how the dialog is opened.
const dialogs: Case[] = [
  ['the reminder editor', {}, none, async () => ctrl('n')],
  [
    'the types dialog',
    {},
    none,
    async () => {
      ctrl('2');
      await click('Types');
    },
  ],
  [
    'the types dialog, its form',
    {},
    none,
    async () => {
      ctrl('2');
      await click('Types');
      await click('New Type');
    },
  ],
  [
    'the types dialog, its question before deleting',
    {},
    (shell) => shell.on('list_categories', () => [...builtinCategories, mine]),
    async () => {
      ctrl('2');
      await click('Types');
      await click('Delete Card C');
    },
  ],
  ['the reminder chooser', {}, none, () => click('Browse Ideas')],
  [
    'the restore question',
    {},
    none,
    async () => {
      ctrl('5');
      await click(/^Your data/);
      const input = screen.getByTestId('backup-file') as HTMLInputElement;
      const file = new File([JSON.stringify({ app: 'Ivlora', schemaVersion: 3 })], 'backup.json', { type: 'application/json' });
      Object.defineProperty(input, 'files', { value: [file], configurable: true });
      fireEvent.change(input);
      await settle(10);
    },
  ],
  ['the welcome letter', { welcomeShown: false }, none, async () => {}],
  ['the usage question', { usageChoice: 'unset' }, none, async () => {}],
  ['a milestone letter', {}, (shell) => shell.on('journey', () => journey), () => click('A message from Ivlora. Open the letter.')],
];

beforeEach(() => localStorage.setItem('ivlora-tour', 'done'));
afterEach(() => localStorage.clear());

describe('dialogs with the keyboard', () => {
  it.each(dialogs)('%s keeps 40 presses of Tab and of Shift+Tab inside', async (_name, settings, setUp, openIt) => {
    const shell = mainShell({ settings, reminders: [makeReminder({ id: 1, categoryId: 8 })] });
    setUp(shell);
    await mountMain(shell);
    await openIt();
    const dialog = screen.getAllByRole('dialog').at(-1)!;
    expect(dialog.contains(document.activeElement)).toBe(true);
    const outside: string[] = [];
    const visited = new Set<Element>();
    for (const shift of [true, false]) {
      for (let i = 0; i < 40; i++) {
        press(shift);
        const a = document.activeElement as HTMLElement;
        visited.add(a);
        if (!dialog.contains(a)) outside.push(`${shift ? 'Shift+Tab' : 'Tab'} ${i + 1}: ${a.getAttribute('aria-label') ?? a.textContent?.trim() ?? a.tagName}`);
      }
    }
    expect(outside).toEqual([]);
    // The keys went round the dialog's controls, not nowhere.
    expect(visited.size).toBeGreaterThan(1);
  });
});
