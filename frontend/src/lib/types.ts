// Records exchanged with the back end, in the shapes its commands answer.

export type Theme = 'dark' | 'light';
export type RecurrenceType = 'once' | 'daily' | 'weekly' | 'interval';
export type HistoryStatus =
  | 'queued'
  | 'shown'
  | 'done'
  | 'dismissed'
  | 'snoozed'
  | 'missed'
  | 'suppressed';
export type FocusPhase = 'idle' | 'focus' | 'short_break' | 'long_break';

export interface Reminder {
  id: number;
  title: string;
  description: string;
  categoryId: number | null;
  recurrenceType: RecurrenceType;
  scheduledDate: string | null;
  scheduledTimes: string[];
  recurrenceDays: number[];
  intervalMinutes: number | null;
  windowStart: string | null;
  windowEnd: string | null;
  gradientId: string | null;
  enabled: boolean;
  snoozeDuration: number | null;
  nextFireAt: number | null;
  lastFiredAt: number | null;
  snoozedUntil: number | null;
  icon: string | null;
  ringInQuiet: boolean;
  createdAt: number;
  updatedAt: number;
}

export interface ReminderInput {
  id?: number | null;
  title: string;
  description: string;
  categoryId: number | null;
  recurrenceType: string;
  scheduledDate: string | null;
  scheduledTimes: string[];
  recurrenceDays: number[];
  intervalMinutes: number | null;
  windowStart: string | null;
  windowEnd: string | null;
  gradientId: string | null;
  enabled?: boolean;
  snoozeDuration: number | null;
  icon: string | null;
  ringInQuiet: boolean;
}

export interface Category {
  id: number;
  name: string;
  icon: string;
  gradientId: string;
  builtin: boolean;
  sortOrder: number;
}

export interface CategoryInput {
  id?: number | null;
  name: string;
  icon: string;
  gradientId: string;
}

export interface HistoryEntry {
  id: number;
  reminderId: number | null;
  title: string;
  scheduledAt: number;
  displayedAt: number | null;
  actedAt: number | null;
  snoozedUntil: number | null;
  snoozeCount: number;
  status: HistoryStatus;
}

export interface Settings {
  theme: string;
  gradientId: string;
  ambientBackground: boolean;
  notificationPosition: string;
  notificationMarginX: number;
  notificationMarginY: number;
  notificationMonitor: string;
  defaultSnooze: number;
  snoozeOptions: number[];
  gentleSnooze: boolean;
  quietEnabled: boolean;
  quietStart: string;
  quietEnd: string;
  pausedUntil: number | null;
  workingEnabled: boolean;
  workingStart: string;
  workingEnd: string;
  workingDays: number[];
  soundEnabled: boolean;
  soundVolume: number;
  launchAtStartup: boolean;
  startMinimized: boolean;
  focusMinutes: number;
  shortBreakMinutes: number;
  longBreakMinutes: number;
  longBreakEvery: number;
  autoStartBreaks: boolean;
  timerDisplay: string;
  focusDnd: boolean;
  timerX: number | null;
  timerY: number | null;
  onboarded: boolean;
  closeHintShown: boolean;
  lastLetter: number;
  welcomeShown: boolean;
  usageChoice: string;
}

export interface BootstrapReply {
  settings: Settings;
  categories: Category[];
  platform: string;
  version: string;
  dataDir: string;
  /** False where the desktop decides where the card and the timer appear. */
  placesWindows: boolean;
}

export interface AgendaItem {
  reminderId: number;
  title: string;
  categoryId: number | null;
  gradientId: string | null;
  kind: 'single' | 'interval';
  at: number;
  status: string;
  doneCount: number;
  totalCount: number;
  intervalMinutes: number | null;
  nextAt: number | null;
  icon: string | null;
}

export interface AgendaDay {
  date: string;
  items: AgendaItem[];
}

export interface StatsDay {
  date: string;
  done: number;
  dismissed: number;
  snoozed: number;
  missed: number;
  focusMinutes: number;
  focusSessions: number;
}

export interface CategoryDone {
  categoryId: number | null;
  done: number;
}

export interface StatsReply {
  days: StatsDay[];
  todayTotal: number;
  todayDone: number;
  todayPending: number;
  todayPercent: number;
  weekConsistency: number;
  streakDays: number;
  weekFocusMinutes: number;
  weekFocusSessions: number;
  byCategory: CategoryDone[];
}

export interface JourneyReply {
  firstDay: string;
  daysTogether: number;
  letter: number | null;
  remindersDone: number;
  daysShowedUp: number;
  bestStreak: number;
  focusMinutes: number;
  focusSessions: number;
  topReminder: string | null;
  topReminderCount: number;
}

export interface UpdateStatus {
  state: string;
  current: string;
  version: string | null;
  notes: string | null;
  progress: number | null;
  error: string | null;
}

export interface DndStatus {
  state: 'ready' | 'unsupported' | string;
  message: string;
}

export interface CardAction {
  label: string;
  action: string;
}

export type NotifyCardKind = 'reminder' | 'focus' | 'info' | 'preview';

export interface NotifyCard {
  key: string;
  kind: NotifyCardKind;
  historyId: number | null;
  reminderId: number | null;
  title: string;
  body: string;
  icon: string;
  categoryName: string | null;
  gradientId: string;
  scheduledAt: number;
  snoozeMinutes: number;
  snoozeCount: number;
  late: boolean;
  primary: CardAction | null;
  canSnooze: boolean;
  canDismiss: boolean;
  nextAt?: number;
}

export interface NotifySnapshot {
  items: NotifyCard[];
  item: NotifyCard | null;
  waiting: number;
  theme: string;
  soundEnabled: boolean;
  soundVolume: number;
  snoozeOptions: number[];
  gentleSnooze: boolean;
  position: string;
}

export interface FocusState {
  phase: FocusPhase;
  running: boolean;
  endsAt: number | null;
  remainingMs: number;
  durationMs: number;
  startedAt: number | null;
  completedInCycle: number;
  nextPhase: FocusPhase;
}
