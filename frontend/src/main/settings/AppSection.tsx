// Settings, "App": look, startup, privacy, help and updates, and quitting.
import { useState } from 'react';
import { ipcCommands } from '../../lib/bridge';
import { useBackendValue } from '../../lib/useBackendValue';
import { useStore } from '../frame/store';
import type { UpdateControls } from '../shared/update';
import { Segmented, Switch } from '../shared/controls';
import { controlBefore, useFocusLanding } from '../shared/focus';
import { ContactMenu } from './ContactMenu';
import { Group, Row } from './rows';
import { crashNoteCount, crashNotesHint, updateRow } from './settingsRules';

const SYSTEM_TRAY = 'system tray';

export function AppSection({ update }: { update: UpdateControls }) {
  const { settings, updateSettings } = useStore();
  return (
    <>
      <Group title="Look">
        <Row title="Appearance" hint="System follows your desktop's light or dark setting.">
          <Segmented
            label="Theme"
            value={settings.theme}
            onChange={(v) => void updateSettings({ theme: v })}
            options={[
              { value: 'dark', label: 'Dark' },
              { value: 'light', label: 'Light' },
              { value: 'system', label: 'System' },
            ]}
          />
        </Row>
      </Group>
      <Group title="Startup">
        <Row title="Launch at startup" hint="Ivlora starts quietly in the system tray.">
          <Switch checked={settings.launchAtStartup} label="Launch at startup" onChange={(v) => void updateSettings({ launchAtStartup: v })} />
        </Row>
        <Row title="Start hidden" hint="Open straight to the tray without showing this window.">
          <Switch checked={settings.startMinimized} label="Start hidden" onChange={(v) => void updateSettings({ startMinimized: v })} />
        </Row>
      </Group>
      <Group title="Privacy">
        <Row
          title="Share usage counts"
          hint="Anonymous counts that help improve Ivlora. Never what you type or your reminders."
        >
          <Switch
            checked={settings.usageChoice === 'on'}
            label="Share usage counts"
            onChange={(v) => void updateSettings({ usageChoice: v ? 'on' : 'off' })}
          />
        </Row>
      </Group>
      <Group title="Help and updates">
        <UpdateRow update={update} />
        <Row title="Contact the developer" hint="Questions, ideas or something not working? Tamsel reads every email.">
          <ContactMenu />
        </Row>
        <CrashNotesRow />
      </Group>
      <Group title="Stop Ivlora">
        <Row
          title="Quit Ivlora"
          hint={`Closing the window keeps reminders running from the ${SYSTEM_TRAY}. Quit stops Ivlora completely.`}
        >
          <button type="button" className="button button-danger" onClick={() => void ipcCommands.quit().catch(() => {})}>
            Quit Ivlora
          </button>
        </Row>
      </Group>
    </>
  );
}

function UpdateRow({ update }: { update: UpdateControls }) {
  const { toast } = useStore();
  const { status } = update;
  if (!status) return null;
  const row = updateRow(status);
  const hint = row.lead ? (
    <>
      <b>{row.lead}</b>
      {row.hint ? ` ${row.hint}` : null}
    </>
  ) : (
    row.hint
  );
  return (
    <Row title={`Version ${status.current}`} hint={hint} alert={row.alert}>
      {row.control === 'checking' ? (
        // Not `disabled`: a disabled button lets go of the focus, and the
        // keyboard user who pressed Check would be left on the page itself.
        // The same button turns into the check's outcome.
        <button type="button" className="button" aria-disabled="true">
          Checking…
        </button>
      ) : row.control === 'check' ? (
        <button type="button" className="button" onClick={update.check}>
          Check for Updates
        </button>
      ) : row.control === 'install' ? (
        <button
          type="button"
          className="button button-primary"
          onClick={() => update.install((text) => toast(text, 'error'))}
        >
          Update Now
        </button>
      ) : row.control === 'progress' ? (
        <div
          className={'update-bar' + (row.percent == null ? ' is-unknown' : '')}
          role="progressbar"
          aria-label="Update progress"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={row.percent ?? undefined}
        >
          <span style={row.percent == null ? undefined : { width: `${row.percent}%` }} />
        </div>
      ) : null}
    </Row>
  );
}

const noEvents: readonly string[] = [];

function CrashNotesRow() {
  // A failed read counts as no notes.
  const { value } = useBackendValue(ipcCommands.crashNotes, noEvents);
  const [cleared, setCleared] = useState(false);
  // Clearing takes the row away with the pressed button.
  const land = useFocusLanding();
  const notes = cleared || typeof value !== 'string' ? '' : value;
  if (notes.trim() === '') return null;
  return (
    <Row title="Crash notes" hint={crashNotesHint(crashNoteCount(notes))}>
      <ContactMenu label="Copy & email" attachment={notes} />
      <button
        type="button"
        className="button"
        onClick={(e) => {
          land(controlBefore(e.currentTarget.closest('.settings-row')));
          setCleared(true);
          void ipcCommands.crashNotesClear().catch(() => {});
        }}
      >
        Clear
      </button>
    </Row>
  );
}
