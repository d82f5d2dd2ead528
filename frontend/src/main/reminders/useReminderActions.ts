// The reminder actions with the store and the editor already bound, plus the
// context menu that leads to them.
import { useCallback, useMemo, type MouseEvent } from 'react';
import { popupMenu } from '../../lib/bridge';
import type { Reminder } from '../../lib/types';
import { useEditorOpener } from '../frame/editor';
import { useStore } from '../frame/store';
import { focusLost, samePlace, useFocusLanding } from '../shared/focus';
import { type ActionDeps, deleteWithUndo, duplicate, needsNewTime, preview, setEnabled } from '../shared/reminderActions';
import { type MenuChoice, reminderMenu } from './menu';

export function useReminderActions() {
  const { run, toast, refresh } = useStore();
  const { open } = useEditorOpener();
  const deps = useMemo<ActionDeps>(() => ({ run, toast, refresh, openEditor: open }), [run, toast, refresh, open]);

  // Switching off or on and deleting take the reminder away from where its
  // focused control was: the focus goes to the reminder now in that place,
  // else the one before it, else the screen.
  const land = useFocusLanding();
  const leaving = useCallback(
    (action: Promise<unknown>) => {
      const from = focusLost() ? null : document.activeElement;
      const place = samePlace(from);
      void action.then(() => {
        if (from) land(place, () => document.querySelector('main'));
      });
    },
    [land],
  );
  const toggle = useCallback((r: Reminder, on: boolean) => leaving(setEnabled(r, on, deps)), [leaving, deps]);
  const remove = useCallback((r: Reminder) => leaving(deleteWithUndo(r, deps)), [leaving, deps]);

  const choose = useCallback(
    (r: Reminder, choice: MenuChoice) => {
      switch (choice) {
        case 'edit':
          return open({ reminder: r });
        case 'reuse':
          return open({ reminder: r, reuse: true });
        case 'preview':
          return void preview(r, deps);
        case 'duplicate':
          return void duplicate(r, deps);
        case 'toggle':
          return toggle(r, !r.enabled);
        case 'delete':
          return remove(r);
      }
    },
    [deps, open, toggle, remove],
  );

  const menu = useCallback(
    (r: Reminder, e?: MouseEvent) => {
      e?.preventDefault();
      e?.stopPropagation();
      popupMenu(reminderMenu(r, needsNewTime(r, new Date()))).then(
        (id) => {
          if (id) choose(r, id as MenuChoice);
        },
        () => {},
      );
    },
    [choose],
  );

  return { deps, choose, menu, toggle, remove };
}
