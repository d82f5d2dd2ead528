// The reminder chooser. A placeholder until the chooser itself is built.
import { Modal } from '../shared/Modal';

export interface ReminderChooserProps {
  onClose: () => void;
}

export function ReminderChooser({ onClose }: ReminderChooserProps) {
  return <Modal title="Choose Reminders" onClose={onClose}>{null}</Modal>;
}
