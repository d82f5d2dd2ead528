// Every local-storage key the pages use, and the only reads and writes of
// them. Storage can be missing or refuse (a full disk, a locked profile):
// a failed read reads as no value and a failed write is dropped, so the page
// never breaks over something it only remembers for convenience.

export const storageKeys = {
  /** "pending" until the guided tour has been offered, then "done". */
  tour: 'ivlora-tour',
  /** The Settings section last open: "screen", "schedule", "app" or "data". */
  settingsSection: 'pavix.settings.section',
  /** "calendar" or "list": how the Reminders screen shows them. */
  remindersView: 'pavix.reminders.view',
} as const;

export type StorageKey =
  | (typeof storageKeys)[keyof typeof storageKeys]
  | `ivlora-${string}`
  | `pavix.notshown.${string}`;

export function readStored(key: StorageKey): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: StorageKey, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Nothing to do: the value is a convenience, not data.
  }
}
