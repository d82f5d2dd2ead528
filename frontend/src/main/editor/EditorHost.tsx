// The editor's place in the window: the frame holds whether it is open, this
// screen draws it.
import { useEditor } from '../frame/editor';
import { ReminderEditor } from './ReminderEditor';

/** Draws the editor while it is open; another reminder starts a fresh one. */
export function EditorHost() {
  const { args, close } = useEditor();
  if (!args) return null;
  return <ReminderEditor key={args.reminder?.id ?? 'new'} args={args} onClose={close} />;
}
