// Opening the reminder editor from anywhere in the window.
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import type { Reminder } from '../../lib/types';
import { ReminderEditor } from '../editor/ReminderEditor';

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

export interface Editor {
  open: (args?: EditorArgs) => void;
  args: EditorArgs | null;
  close: () => void;
}

const EditorContext = createContext<Editor | null>(null);

export function useEditor(): Editor {
  const editor = useContext(EditorContext);
  if (!editor) throw new Error('useEditor outside provider');
  return editor;
}

export function EditorProvider({ children }: { children: ReactNode }) {
  const [args, setArgs] = useState<EditorArgs | null>(null);
  const open = useCallback((next: EditorArgs = {}) => setArgs(next), []);
  const close = useCallback(() => setArgs(null), []);
  const editor = useMemo(() => ({ open, args, close }), [open, args, close]);
  return <EditorContext.Provider value={editor}>{children}</EditorContext.Provider>;
}

/** Draws the editor while it is open; another reminder starts a fresh one. */
export function EditorHost() {
  const { args, close } = useEditor();
  if (!args) return null;
  return <ReminderEditor key={args.reminder?.id ?? 'new'} args={args} onClose={close} />;
}
