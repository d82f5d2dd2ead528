// Settings, "Your data": export, import, clearing the history and resetting.
import { useRef, useState, type ChangeEvent } from 'react';
import { ipcCommands } from '../../lib/bridge';
import { useStore } from '../frame/store';
import { Modal } from '../shared/Modal';
import { checkBackupFile } from './backupCheck';
import { Group, Row } from './rows';

type Confirming = 'none' | 'clear' | 'reset';

interface ConfirmableProps {
  open: boolean;
  /** The confirmed action is on its way: neither button can be pressed again. */
  busy: boolean;
  ask: string;
  confirm: string;
  onAsk: () => void;
  onConfirm: () => void;
  onCancel: () => void;
}

/** A button that turns into a confirm and a Cancel button before acting. */
function Confirmable({ open, busy, ask, confirm, onAsk, onConfirm, onCancel }: ConfirmableProps) {
  if (!open) {
    return (
      <button type="button" className="button" onClick={onAsk}>
        {ask}
      </button>
    );
  }
  return (
    <>
      <button type="button" className="button button-danger" disabled={busy} onClick={onConfirm}>
        {confirm}
      </button>
      <button type="button" className="button" disabled={busy} onClick={onCancel}>
        Cancel
      </button>
    </>
  );
}

export function DataSection() {
  const { boot, run, refresh, toast } = useStore();
  const fileRef = useRef<HTMLInputElement>(null);
  const [restore, setRestore] = useState<{ name: string; text: string } | null>(null);
  const [restoring, setRestoring] = useState(false);
  const [confirming, setConfirming] = useState<Confirming>('none');

  const exportData = async () => {
    const path = await run(ipcCommands.exportData());
    if (typeof path === 'string') toast(`Saved to ${path}`);
  };

  const chosen = async (e: ChangeEvent<HTMLInputElement>) => {
    const input = e.target;
    const file = input.files?.[0];
    // Cleared every time, so choosing the same file again still counts as a choice.
    input.value = '';
    if (!file) return;
    const check = await checkBackupFile(file);
    if (!check.ok) {
      toast(check.error, 'error');
      return;
    }
    setRestore({ name: check.name, text: check.text });
  };

  const replace = async () => {
    if (!restore) return;
    setRestoring(true);
    const count = await run(ipcCommands.importData(restore.text));
    setRestoring(false);
    setRestore(null);
    if (count === undefined) return;
    await refresh();
    const n = Number(count);
    toast(`Backup restored: ${n} ${n === 1 ? 'reminder' : 'reminders'}.`);
  };

  // One confirmed action at a time: a second press while it runs would clear or reset twice.
  const [busy, setBusy] = useState(false);
  const confirmed = async (call: () => Promise<unknown>, successText: string) => {
    if (busy) return;
    setBusy(true);
    const done = await run(call(), successText);
    setBusy(false);
    setConfirming('none');
    if (done !== undefined) await refresh();
  };
  const clearHistory = () => confirmed(() => ipcCommands.clearHistory(), 'History cleared');
  const resetAll = () => confirmed(() => ipcCommands.resetAll(), 'Ivlora was reset');

  return (
    <>
      <Group title="Back up and restore">
        <Row title="Export your data" hint="Saves reminders, settings and history as a JSON file in Downloads.">
          <button type="button" className="button" onClick={() => void exportData()}>
            Export
          </button>
        </Row>
        <Row
          title="Import a backup"
          hint="Restores reminders, settings and history from a file you exported. Handy for a new computer."
        >
          <button type="button" className="button" onClick={() => fileRef.current?.click()}>
            Import
          </button>
          <input
            ref={fileRef}
            type="file"
            accept=".json,application/json"
            className="visually-hidden"
            tabIndex={-1}
            aria-hidden="true"
            data-testid="backup-file"
            onChange={(e) => void chosen(e)}
          />
        </Row>
      </Group>

      <Group title="Clean up">
        <Row
          title="Clear history"
          hint="Removes completed, snoozed and missed records and focus sessions. Reminders stay."
        >
          <Confirmable
            open={confirming === 'clear'}
            busy={busy}
            ask="Clear History"
            confirm="Clear History"
            onAsk={() => setConfirming('clear')}
            onConfirm={() => void clearHistory()}
            onCancel={() => setConfirming('none')}
          />
        </Row>
        <Row title="Reset Ivlora" hint="Deletes everything and restores the starter reminders.">
          <Confirmable
            open={confirming === 'reset'}
            busy={busy}
            ask="Reset Ivlora…"
            confirm="Reset Everything"
            onAsk={() => setConfirming('reset')}
            onConfirm={() => void resetAll()}
            onCancel={() => setConfirming('none')}
          />
        </Row>
      </Group>

      <p className="settings-closing">
        Ivlora {boot.version} · data is stored only on this computer
        <code className="settings-datadir" title={boot.dataDir}>
          {boot.dataDir}
        </code>
      </p>

      {restore ? (
        <Modal
          title="Restore this backup?"
          width={420}
          required={restoring}
          onClose={() => {
            if (!restoring) setRestore(null);
          }}
          footer={
            <>
              <button type="button" className="button" disabled={restoring} onClick={() => setRestore(null)}>
                Cancel
              </button>
              <button type="button" className="button button-danger" disabled={restoring} onClick={() => void replace()}>
                {restoring ? 'Restoring…' : 'Replace Everything'}
              </button>
            </>
          }
        >
          <p>
            This replaces your current reminders and settings with the ones in <b dir="auto">{restore.name}</b>. It's all or
            nothing, and it can't be undone.
          </p>
          <p className="settings-tip">Tip: press Export first if you want to keep what you have now.</p>
        </Modal>
      ) : null}
    </>
  );
}
