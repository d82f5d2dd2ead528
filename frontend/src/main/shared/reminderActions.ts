// The reminder actions offered in more than one place (tiles, rows, the
// context menu, the editor), each through the store's `run`, each followed
// by a reload when it worked.
import { ipcCommands } from '../../lib/bridge';
import type { Reminder, ReminderInput } from '../../lib/types';
import { copyTitle, reminderToInput } from './reminderInput';
import { refusedAsPast } from './firing';
import type { EditorArgs } from '../frame/editor';
import type { Store } from '../frame/store';

export type ActionDeps = Pick<Store, 'run' | 'toast' | 'refresh'> & {
  openEditor: (args?: EditorArgs) => void;
  now?: () => Date;
};

const quoted = (title: string) => `“${title}”`;
/** The same content as a new reminder: the id key is left out entirely. */
function asNew(input: ReminderInput): ReminderInput {
  const copy = { ...input };
  delete copy.id;
  return copy;
}

/**
 * Whether saving this reminder again as a new one must fail: a one-time
 * reminder that is on and whose time has gone is refused by the back end.
 * Such a reminder is offered "Use again" (with a new date) instead.
 */
export function needsNewTime(r: Reminder, now: Date): boolean {
  return refusedAsPast(reminderToInput(r), now);
}

export async function setEnabled(r: Reminder, enabled: boolean, deps: ActionDeps): Promise<void> {
  const done = await deps.run(ipcCommands.setReminderEnabled(r.id, enabled));
  if (done === undefined) return;
  // Awaited, so that the caller knows when the reminder has left its place.
  await deps.refresh();
  if (enabled) return;
  deps.toast(`${quoted(r.title)} is resting`, 'info', {
    label: 'Undo',
    run: () => {
      void deps.run(ipcCommands.setReminderEnabled(r.id, true)).then((back) => {
        if (back !== undefined) void deps.refresh();
      });
    },
  });
}

/** Deletes and offers to bring it back: as a new reminder, or through "Use again" when its time has gone. */
export async function deleteWithUndo(r: Reminder, deps: ActionDeps): Promise<boolean> {
  const kept = reminderToInput(r);
  const done = await deps.run(ipcCommands.deleteReminder(r.id));
  if (done === undefined) return false;
  await deps.refresh();
  const now = deps.now?.() ?? new Date();
  const action = needsNewTime(r, now)
    ? { label: 'Use Again', run: () => deps.openEditor({ reminder: r, reuse: true }) }
    : {
        label: 'Undo',
        run: () => {
          void deps.run(ipcCommands.saveReminder(asNew(kept))).then((back) => {
            if (back !== undefined) void deps.refresh();
          });
        },
      };
  deps.toast(`Deleted ${quoted(r.title)}`, 'info', action);
  return true;
}

export async function duplicate(r: Reminder, deps: ActionDeps): Promise<void> {
  const input = { ...asNew(reminderToInput(r)), title: copyTitle(r.title) };
  const copy = await deps.run(ipcCommands.saveReminder(input));
  if (copy === undefined) return;
  void deps.refresh();
  deps.toast(`Made a copy of ${quoted(r.title)}`, 'info', {
    label: 'Edit',
    run: () => deps.openEditor({ reminder: copy }),
  });
}

export async function preview(r: Reminder, deps: ActionDeps, successText?: string): Promise<void> {
  await deps.run(ipcCommands.previewReminder(r.id), successText);
}
