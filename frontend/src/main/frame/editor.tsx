// Opening the reminder editor from anywhere in the window.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import type { Reminder } from '../../lib/types';

/** What the editor opens on; an empty record is a new reminder. */
export interface EditorArgs {
  reminder?: Reminder;
  /** Opens the reminder for "Use again". */
  reuse?: boolean;
  /** One of the reminder ideas, as the start of a new reminder. */
  template?: unknown;
  /** The type a new reminder starts in. */
  categoryId?: number | null;
}

export interface EditorOpener {
  open: (args?: EditorArgs) => void;
  close: () => void;
}

export interface Editor extends EditorOpener {
  args: EditorArgs | null;
}

// Opening and closing never change, so what only opens the editor (a long
// list of reminders) is not drawn again each time the editor comes and goes.
const OpenerContext = createContext<EditorOpener | null>(null);
const ArgsContext = createContext<EditorArgs | null>(null);

export function useEditorOpener(): EditorOpener {
  const opener = useContext(OpenerContext);
  if (!opener) throw new Error('useEditor outside provider');
  return opener;
}

export function useEditor(): Editor {
  const opener = useEditorOpener();
  const args = useContext(ArgsContext);
  return useMemo(() => ({ ...opener, args }), [opener, args]);
}

export function EditorProvider({ children }: { children: ReactNode }) {
  const [args, setArgs] = useState<EditorArgs | null>(null);
  const open = useCallback((next: EditorArgs = {}) => setArgs(next), []);
  const close = useCallback(() => setArgs(null), []);
  const opener = useMemo(() => ({ open, close }), [open, close]);
  return (
    <OpenerContext.Provider value={opener}>
      <ArgsContext.Provider value={args}>{children}</ArgsContext.Provider>
    </OpenerContext.Provider>
  );
}
