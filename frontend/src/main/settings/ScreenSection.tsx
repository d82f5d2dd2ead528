// Settings, "On screen": where cards appear, their sound and snoozing.
import { Play } from 'lucide-react';
import { playChime } from '../../card/chime';
import { ipcCommands } from '../../lib/bridge';
import { formatSnooze, snoozeChoices } from '../../vocabulary/format';
import { useStore } from '../frame/store';
import { RadioGroup, Segmented, Switch } from '../shared/controls';
import { Group, Row } from './rows';

const corners = [
  { value: 'top-left', label: 'Top left' },
  { value: 'top-right', label: 'Top right' },
  { value: 'bottom-left', label: 'Bottom left' },
  { value: 'bottom-right', label: 'Bottom right' },
] as const;

export function usePreview() {
  const { run } = useStore();
  return () =>
    void run(
      ipcCommands.previewNotification('lilac', 'Hello there 👋', 'This is where your reminders will pop up.'),
    );
}

interface MarginSliderProps {
  caption: string;
  label: string;
  value: number;
  onChange: (value: number) => void;
}

function MarginSlider({ caption, label, value, onChange }: MarginSliderProps) {
  return (
    <label className="slider">
      <span>{caption}</span>
      <input
        type="range"
        min={0}
        max={160}
        step={2}
        aria-label={label}
        value={value}
        onChange={(e) => onChange(Number(e.target.value))}
      />
    </label>
  );
}

export function ScreenSection() {
  const { boot, settings, updateSettings } = useStore();
  const preview = usePreview();
  return (
    <>
      <Group title="Where reminders appear">
        <Row
          title="Position"
          hint={
            boot.placesWindows
              ? 'Where reminders float on your screen.'
              : 'On this desktop, the desktop decides where reminders and the focus timer appear.'
          }
        >
          <RadioGroup
            className="corners"
            label="Notification position"
            value={settings.notificationPosition}
            onChange={(v) => void updateSettings({ notificationPosition: v })}
            options={corners.map((c) => ({
              value: c.value,
              label: c.label,
              title: c.label,
              className: `corner corner-${c.value}`,
              content: <span className="corner-card" aria-hidden="true" />,
            }))}
          />
        </Row>
        <Row title="Screen" hint="With several monitors, choose where reminders appear.">
          <Segmented
            label="Monitor"
            value={settings.notificationMonitor}
            onChange={(v) => void updateSettings({ notificationMonitor: v })}
            options={[
              { value: 'primary', label: 'Main screen' },
              { value: 'cursor', label: 'Screen with my mouse' },
            ]}
          />
        </Row>
        <Row
          title="Distance from the edges"
          hint={`${settings.notificationMarginX}px across · ${settings.notificationMarginY}px down`}
        >
          <div className="sliders">
            <MarginSlider
              caption="Across"
              label="Horizontal margin"
              value={settings.notificationMarginX}
              onChange={(v) => void updateSettings({ notificationMarginX: v })}
            />
            <MarginSlider
              caption="Down"
              label="Vertical margin"
              value={settings.notificationMarginY}
              onChange={(v) => void updateSettings({ notificationMarginY: v })}
            />
          </div>
        </Row>
        <Row title="Try it" hint="Shows a sample reminder where it will appear.">
          <button type="button" className="button" onClick={preview}>
            Preview a Reminder
          </button>
        </Row>
      </Group>

      <Group title="Sound">
        <Row title="Chime" hint="A soft sound when a reminder appears.">
          <Switch checked={settings.soundEnabled} label="Sound" onChange={(v) => void updateSettings({ soundEnabled: v })} />
        </Row>
        {settings.soundEnabled ? (
          <Row title="Volume">
            <input
              type="range"
              min={0}
              max={1}
              step={0.05}
              aria-label="Volume"
              value={settings.soundVolume}
              onChange={(e) => void updateSettings({ soundVolume: Number(e.target.value) })}
            />
            <button type="button" className="button" onClick={() => void playChime(settings.soundVolume)}>
              <Play size={14} aria-hidden="true" />
              Play chime
            </button>
          </Row>
        ) : null}
      </Group>

      <Group title="Snoozing">
        <Row title="Default snooze" hint="Used when a reminder doesn't set its own.">
          <RadioGroup
            className="chips"
            label="Default snooze"
            value={settings.defaultSnooze}
            onChange={(m) => void updateSettings({ defaultSnooze: m })}
            options={snoozeChoices.map((m) => ({ value: m, label: formatSnooze(m), className: 'chip', content: formatSnooze(m) }))}
          />
        </Row>
        <Row
          title="Gentler snoozing"
          hint="After a reminder has been snoozed twice, offer a quick “Remind me in 2 min” instead of another long snooze."
        >
          <Switch checked={settings.gentleSnooze} label="Gentler snoozing" onChange={(v) => void updateSettings({ gentleSnooze: v })} />
        </Row>
      </Group>
    </>
  );
}
