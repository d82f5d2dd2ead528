// The native context menu of a reminder.
import type { ShellMenuItem } from '../../shell';
import type { Reminder } from '../../lib/types';

export type MenuChoice = 'edit' | 'preview' | 'duplicate' | 'reuse' | 'toggle' | 'delete';

/**
 * The items for one reminder. A one-time reminder whose time has gone cannot
 * be copied as it is (the copy would be refused), so it offers "Use Again…"
 * in the place of "Duplicate".
 */
export function reminderMenu(r: Reminder, needsNewTime: boolean): ShellMenuItem[] {
  return [
    { id: 'edit', text: 'Edit…' },
    { id: 'preview', text: 'Preview on Screen' },
    needsNewTime ? { id: 'reuse', text: 'Use Again…' } : { id: 'duplicate', text: 'Duplicate' },
    { separator: true },
    { id: 'toggle', text: r.enabled ? 'Turn Off' : 'Turn On' },
    { separator: true },
    { id: 'delete', text: 'Delete' },
  ];
}
