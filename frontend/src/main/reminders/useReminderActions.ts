// The reminder actions with the store and the editor already bound, plus the
// context menu that leads to them.
import { useCallback, useMemo, type MouseEvent } from 'react';
import { popupMenu } from '../../lib/bridge';
import type { Reminder } from '../../lib/types';
import { useEditorOpener } from '../frame/editor';
import { useStore } from '../frame/store';
import { type ActionDeps, deleteWithUndo, duplicate, needsNewTime, preview, setEnabled } from './actions';
import { type MenuChoice, reminderMenu } from './menu';

export function useReminderActions() {
  const { run, toast, refresh } = useStore();
  const { open } = useEditorOpener();
  const deps = useMemo<ActionDeps>(() => ({ run, toast, refresh, openEditor: open }), [run, toast, refresh, open]);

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
          return void setEnabled(r, !r.enabled, deps);
        case 'delete':
          return void deleteWithUndo(r, deps);
      }
    },
    [deps, open],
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

  return { deps, choose, menu };
}
