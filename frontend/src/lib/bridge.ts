// The one road from a page to the back end: command wrappers, event names,
// subscriptions and the text shown for a failed call.
import type { IvloraShell, ShellMenuItem } from '../shell';
import type {
  AgendaDay,
  AgendaItem,
  BootstrapReply,
  Category,
  CategoryInput,
  DndStatus,
  FocusState,
  HistoryEntry,
  JourneyReply,
  NotifySnapshot,
  Reminder,
  ReminderInput,
  Settings,
  StatsReply,
  UpdateStatus,
} from './types';

export { illustrationUrl, artIconUrl } from './pictures';

/** Where the contact menu sends people who want to write to us. */
export const CONTACT_EMAIL = 'hello@ivlora.app';

export const GENERIC_ERROR_TEXT =
  "Ivlora couldn't finish that. Try again, and restart Ivlora if it keeps happening.";

function shell(): IvloraShell {
  const s = window.__IVLORA_SHELL__;
  if (!s) throw new Error('The Ivlora window bridge is not available.');
  return s;
}

/** Runs one shell request; a missing shell comes back as a rejection, never a throw. */
function viaShell<T>(request: (s: IvloraShell) => Promise<T>): Promise<T> {
  try {
    return request(shell());
  } catch (err) {
    return Promise.reject(err);
  }
}

/** Drops keys whose value is undefined, so the back end sees them as absent. */
function args(values: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(values)) {
    if (value !== undefined) out[key] = value;
  }
  return out;
}

/** Calls a command by name; the promise is the shell's, unchanged. */
export function invoke<T = unknown>(
  command: string,
  values: Record<string, unknown> = {},
): Promise<T> {
  return viaShell((s) => s.invoke(command, args(values)) as Promise<T>);
}

/**
 * Calls a command by name and resolves with its reply's JSON text: a poll
 * whose answer is mostly the same compares the text with the last one and
 * parses only a change.
 */
export function invokeText(command: string, values: Record<string, unknown> = {}): Promise<string> {
  return viaShell((s) => s.invokeText(command, args(values)));
}

export const ipcCommands = {
  bootstrap: () => invoke<BootstrapReply>('bootstrap'),
  listReminders: () => invoke<Reminder[]>('list_reminders'),
  saveReminder: (input: ReminderInput) => invoke<Reminder>('save_reminder', { input }),
  deleteReminder: (id: number) => invoke<null>('delete_reminder', { id }),
  setReminderEnabled: (id: number, enabled: boolean) =>
    invoke<Reminder>('set_reminder_enabled', { id, enabled }),
  previewReminder: (id: number) => invoke<null>('preview_reminder', { id }),
  previewNotification: (
    gradientId: string,
    title?: string | null,
    body?: string | null,
    icon?: string | null,
    category?: string | null,
  ) => invoke<null>('preview_notification', { gradientId, title, body, icon, category }),
  listCategories: () => invoke<Category[]>('list_categories'),
  saveCategory: (input: CategoryInput) => invoke<Category[]>('save_category', { input }),
  deleteCategory: (id: number) => invoke<Category[]>('delete_category', { id }),
  agendaToday: () => invoke<AgendaItem[]>('agenda_today'),
  journey: () => invoke<JourneyReply>('journey'),
  agendaRange: (start: string, days: number) =>
    invoke<AgendaDay[]>('agenda_range', { start, days }),
  stats: (days: number = 7) => invoke<StatsReply>('get_stats', { days }),
  recentHistory: (limit: number = 30) => invoke<HistoryEntry[]>('recent_history', { limit }),
  getSettings: () => invoke<Settings>('get_settings'),
  updateSettings: (settings: Settings) => invoke<Settings>('update_settings', { settings }),
  togglePause: () => invoke<Settings>('toggle_pause'),
  pause: (length: string) => invoke<Settings>('pause', { length }),
  /** `notify_peek`'s `NotifySnapshot` as JSON text: the main window polls it and compares the text. */
  notifyPeek: () => invokeText('notify_peek'),
  notifyAction: (key: string, action: string, minutes?: number) =>
    invoke<null>('notify_action', { key, action, minutes }),
  notifyAll: (action: string) => invoke<null>('notify_all', { action }),
  notifyMounted: () => invoke<NotifySnapshot>('notify_mounted'),
  notifyCurrent: () => invoke<NotifySnapshot>('notify_current'),
  notifyLayout: (height: number) => invoke<null>('notify_layout', { height }),
  dndStatus: () => invoke<DndStatus>('dnd_status'),
  dndOpenSetup: () => invoke<null>('dnd_open_setup'),
  dndTest: () => invoke<null>('dnd_test'),
  contactDeveloper: (via: string) => invoke<string | null>('contact_developer', { via }),
  crashNotes: () => invoke<string>('crash_notes'),
  crashNotesClear: () => invoke<null>('crash_notes_clear'),
  openSupport: () => invoke<null>('open_support'),
  updateStatus: () => invoke<UpdateStatus>('update_status'),
  updateCheck: () => invoke<UpdateStatus>('update_check'),
  updateInstall: () => invoke<null>('update_install'),
  focusGet: () => invoke<FocusState>('focus_get'),
  focusStart: (phase: string, minutes?: number) =>
    invoke<FocusState>('focus_start', { phase, minutes }),
  focusPause: () => invoke<FocusState>('focus_pause'),
  focusResume: () => invoke<FocusState>('focus_resume'),
  focusReset: () => invoke<FocusState>('focus_reset'),
  exportData: () => invoke<string>('export_data'),
  importData: (json: string) => invoke<number>('import_data', { json }),
  clearHistory: () => invoke<null>('clear_history'),
  resetAll: () => invoke<Settings>('reset_all'),
  hideMain: () => invoke<null>('hide_main'),
  quit: () => invoke<null>('quit_app'),
};

export const eventNames = {
  dataChanged: 'pavix://data-changed',
  settingsChanged: 'pavix://settings-changed',
  focusChanged: 'pavix://focus-changed',
  dndFailed: 'dnd-failed',
  update: 'pavix://update',
  notifyChanged: 'notify://changed',
} as const;

export type Unlisten = () => Promise<void>;

/**
 * Subscribes to an event. The callback gets the payload only. Callers keep
 * the promise and, on teardown, wait for it before calling the result, so a
 * view torn down while the listen request is still out is unsubscribed too.
 */
export async function listenEvent<T = unknown>(
  event: string,
  callback: (payload: T) => void,
): Promise<Unlisten> {
  const s = shell();
  let active = true;
  const id = await s.listen(event, (payload) => {
    if (active) callback(payload as T);
  });
  return async () => {
    if (!active) return;
    // Local first: nothing reaches the callback once teardown has begun,
    // even if the shell delivers an event before it has dropped the id.
    active = false;
    await s.unlisten(event, id);
  };
}

/** Tears a subscription down once it exists; failures are of no interest. */
export function releaseEvent(pending: Promise<Unlisten>): void {
  pending.then((off) => off()).catch(() => {});
}

export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason !== null && typeof reason === 'object') {
    const message = (reason as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return GENERIC_ERROR_TEXT;
}

/** Lets the user move the window; meant for a primary-button press. */
export function startDragging(): Promise<void> {
  return viaShell((s) => s.startDragging());
}

export function popupMenu(items: ShellMenuItem[]): Promise<string | null> {
  return viaShell((s) => s.popupMenu(items));
}
