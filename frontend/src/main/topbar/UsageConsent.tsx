// The one question every user answers before using the window: may Ivlora
// send anonymous counts. Nothing else can be reached until they choose.
import { useStore } from '../frame/store';
import { Modal } from '../shared/Modal';

export function UsageConsent() {
  const { updateSettings } = useStore();
  return (
    <Modal
      required
      width={480}
      title="Help make Ivlora better"
      subtitle="Choose one to continue. You can change this any time in Settings."
      className="consent"
      footer={
        <>
          <button type="button" className="button" onClick={() => void updateSettings({ usageChoice: 'off' })}>
            Don’t Allow
          </button>
          <button
            type="button"
            className="button button-primary"
            onClick={() => void updateSettings({ usageChoice: 'on' })}
          >
            Allow
          </button>
        </>
      }
    >
      <p className="consent-text">
        Allow Ivlora to send anonymous counts, such as that a reminder was marked done or a focus
        session finished, with the app version, your system and country, and a random number used
        only for counting. It shows us what to improve.
      </p>
      <p className="consent-small">
        It never sends what you type, your reminders, your name or your files. If you don’t allow
        it, one note saying so is sent, with no number, and nothing after that.
      </p>
    </Modal>
  );
}
