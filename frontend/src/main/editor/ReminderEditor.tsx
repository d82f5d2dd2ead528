// The reminder editor. A placeholder until the editor itself is built.
import type { EditorArgs } from '../frame/editor';
import { Modal } from '../shared/Modal';

export interface ReminderEditorProps {
  args: EditorArgs;
  onClose: () => void;
}

export function ReminderEditor({ args, onClose }: ReminderEditorProps) {
  return (
    <Modal title={args.reminder ? 'Edit Reminder' : 'New Reminder'} onClose={onClose}>
      <p>{args.reminder?.title ?? ''}</p>
    </Modal>
  );
}
