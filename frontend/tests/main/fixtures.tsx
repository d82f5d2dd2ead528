// Records and a mounted main window for the main window's tests.
import { act, render } from '@testing-library/react';
import { vi } from 'vitest';
import { AppRoot } from '../../src/main/frame/AppRoot';
import type {
  AgendaItem,
  BootstrapReply,
  Category,
  Reminder,
  Settings,
  StatsReply,
} from '../../src/lib/types';
import { installShell, type FakeShell } from '../fakeShell';

export function makeSettings(over: Partial<Settings> = {}): Settings {
  return {
    theme: 'light',
    gradientId: 'lilac',
    ambientBackground: true,
    notificationPosition: 'top-right',
    notificationMarginX: 20,
    notificationMarginY: 20,
    notificationMonitor: 'primary',
    defaultSnooze: 10,
    snoozeOptions: [5, 10, 15, 30, 60],
    gentleSnooze: true,
    quietEnabled: false,
    quietStart: '22:00',
    quietEnd: '07:00',
    pausedUntil: null,
    workingEnabled: true,
    workingStart: '09:00',
    workingEnd: '18:00',
    workingDays: [0, 1, 2, 3, 4],
    soundEnabled: true,
    soundVolume: 0.5,
    launchAtStartup: false,
    startMinimized: false,
    focusMinutes: 25,
    shortBreakMinutes: 5,
    longBreakMinutes: 15,
    longBreakEvery: 4,
    autoStartBreaks: false,
    timerDisplay: 'widget',
    focusDnd: false,
    timerX: null,
    timerY: null,
    onboarded: true,
    closeHintShown: false,
    lastLetter: 0,
    welcomeShown: true,
    usageChoice: 'on',
    ...over,
  };
}

export const builtinCategories: Category[] = [
  ['Physical wellness', 'person-standing', 'mint'],
  ['Hydration', 'droplet', 'sky'],
  ['Meals & nutrition', 'utensils', 'peach'],
  ['Mental wellness', 'leaf', 'lilac'],
  ['Focus & productivity', 'target', 'periwinkle'],
  ['Personal', 'heart', 'rose'],
  ['Custom', 'sparkles', 'butter'],
].map(([name, icon, gradientId], i) => ({
  id: i + 1,
  name,
  icon,
  gradientId,
  builtin: true,
  sortOrder: i,
}));

export function makeReminder(over: Partial<Reminder> = {}): Reminder {
  return {
    id: 1,
    title: 'Drink water',
    description: '',
    categoryId: 2,
    recurrenceType: 'daily',
    scheduledDate: null,
    scheduledTimes: ['09:00'],
    recurrenceDays: [],
    intervalMinutes: null,
    windowStart: null,
    windowEnd: null,
    gradientId: null,
    enabled: true,
    snoozeDuration: null,
    nextFireAt: null,
    lastFiredAt: null,
    snoozedUntil: null,
    icon: null,
    ringInQuiet: false,
    createdAt: 0,
    updatedAt: 0,
    ...over,
  };
}

export function makeStats(over: Partial<StatsReply> = {}): StatsReply {
  return {
    days: [],
    todayTotal: 0,
    todayDone: 0,
    todayPending: 0,
    todayPercent: 0,
    weekConsistency: 0,
    streakDays: 0,
    weekFocusMinutes: 0,
    weekFocusSessions: 0,
    byCategory: [],
    ...over,
  };
}

export function makeBoot(
  settings: Partial<Settings> = {},
  over: Partial<Omit<BootstrapReply, 'settings'>> = {},
): BootstrapReply {
  return {
    settings: makeSettings(settings),
    categories: builtinCategories,
    platform: 'linux',
    version: '1.1.0',
    dataDir: '/tmp/ivlora',
    placesWindows: true,
    ...over,
  };
}

export interface MainData {
  settings?: Partial<Settings>;
  /** The rest of the bootstrap reply, where a test needs another. */
  boot?: Partial<Omit<BootstrapReply, 'settings'>>;
  reminders?: Reminder[];
  agenda?: AgendaItem[];
  stats?: StatsReply;
}

/**
 * A fake shell answering the start-up and reload commands, with the settings
 * stored the way the back end would: update_settings saves and answers them.
 */
export function mainShell(data: MainData = {}): FakeShell {
  const shell = installShell('main');
  const boot = makeBoot(data.settings, data.boot);
  let stored = boot.settings;
  shell
    .on('bootstrap', () => boot)
    .on('list_reminders', () => data.reminders ?? [])
    .on('agenda_today', () => data.agenda ?? [])
    .on('get_stats', () => data.stats ?? makeStats())
    .on('list_categories', () => builtinCategories)
    .on('get_settings', () => stored)
    .on('update_settings', (a) => {
      stored = a.settings as Settings;
      return stored;
    })
    .on('journey', () => {
      throw 'no journey here';
    })
    .on('update_status', () => {
      throw 'no updates here';
    });
  return shell;
}

/**
 * Holds the page's clock at second 20 of the current minute (timers stay
 * real): the store's reload on each minute of the clock is then 40 s away,
 * so a test that counts reads never meets it, however slow the machine.
 */
export function clockMidMinute(): void {
  const now = new Date();
  now.setSeconds(20, 0);
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(now);
}

/** Lets pending replies and the effects they cause settle. */
export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) {
    await act(async () => {
      await Promise.resolve();
    });
  }
}

/** Mounts the main window and waits for its start and first reload. */
export async function mountMain(shell?: FakeShell) {
  shell ??= mainShell();
  const view = render(<AppRoot />);
  await settle();
  return { shell, ...view };
}

/**
 * Drops the focus to the page body, as the webview does when the focused
 * control is disabled; the test page keeps the focus there, so it is moved
 * to a passing field that then goes away.
 */
export function dropFocus(): void {
  const elsewhere = document.body.appendChild(document.createElement('input'));
  elsewhere.focus();
  elsewhere.remove();
}
