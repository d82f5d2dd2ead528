// The focus settings beside the timer: where a running timer shows, the
// session lengths, and the do-not-disturb switch.
import { Layers, PanelTop, PictureInPicture2 } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { errorText, ipcCommands } from '../../lib/bridge';
import type { DndStatus } from '../../lib/types';
import { useBackendValue } from '../../lib/useBackendValue';
import { useStore } from '../frame/store';
import { RadioGroup, Switch } from '../shared/controls';
import { lengthChange } from './focusMath';

const TOP_BAR = 'top bar';
const DND = 'Do Not Disturb';

type TimerDisplay = 'widget' | 'menubar' | 'both';

const displayChoices: ReadonlyArray<{ value: TimerDisplay; label: string; text: string; icon: ReactNode }> = [
  {
    value: 'widget',
    label: 'Floating',
    text: 'A small timer over every app. Drag it anywhere.',
    icon: <PictureInPicture2 size={18} aria-hidden="true" />,
  },
  {
    value: 'menubar',
    label: 'Top bar',
    text: `The countdown next to Ivlora's icon in the ${TOP_BAR}.`,
    icon: <PanelTop size={18} aria-hidden="true" />,
  },
  {
    value: 'both',
    label: 'Both',
    text: `Floating timer and the ${TOP_BAR} countdown.`,
    icon: <Layers size={18} aria-hidden="true" />,
  },
];

function isDisplay(v: string): v is TimerDisplay {
  return v === 'widget' || v === 'menubar' || v === 'both';
}

export function TimerDisplayCard() {
  const { settings, updateSettings } = useStore();
  const value = settings.timerDisplay;
  const on = value !== 'off';
  // What to go back to when the switch comes on again.
  const lastOn = useRef<TimerDisplay>(isDisplay(value) ? value : 'widget');
  useEffect(() => {
    if (isDisplay(value)) lastOn.current = value;
  }, [value]);

  return (
    <section className="focus-card">
      <h2 className="focus-card-title">While a session runs, show it</h2>
      <div className="focus-card-row">
        <p className="focus-card-text">So you can see the time over any app.</p>
        <Switch
          checked={on}
          label="While a session runs, show the timer"
          onChange={(next) => void updateSettings({ timerDisplay: next ? lastOn.current : 'off' })}
        />
      </div>
      {on ? <TimerDisplayChoice value={value} onChange={(v) => void updateSettings({ timerDisplay: v })} /> : null}
    </section>
  );
}

function TimerDisplayChoice({ value, onChange }: { value: string; onChange: (v: TimerDisplay) => void }) {
  return (
    <RadioGroup
      className="display-choices"
      label="Show the running timer"
      textClassName="display-choice-text"
      value={isDisplay(value) ? value : null}
      onChange={onChange}
      options={displayChoices.map((c) => ({
        value: c.value,
        label: c.label,
        text: c.text,
        className: 'display-choice' + (c.value === value ? ' is-chosen' : ''),
        content: (
          <>
            <span className="display-choice-icon">{c.icon}</span>
            <span className="display-choice-label">{c.label}</span>
          </>
        ),
      }))}
    />
  );
}

interface LengthFieldProps {
  label: string;
  value: number;
  onChange: (n: number) => void;
  suffix?: string;
  min?: number;
  max?: number;
  wide?: boolean;
}

export function LengthField({ label, value, onChange, suffix = 'min', min = 1, max = 240, wide }: LengthFieldProps) {
  const [text, setText] = useState(String(value));
  // A new stored value replaces whatever the field holds.
  const [shown, setShown] = useState(value);
  if (shown !== value) {
    setShown(value);
    setText(String(value));
  }
  const commit = () => {
    const n = lengthChange(text, value, min, max);
    if (n === undefined) setText(String(value));
    else onChange(n);
  };
  return (
    <label className="length-row">
      <span className="length-label">{label}</span>
      <span className={'length-input' + (wide ? ' is-wide' : '')}>
        <input
          type="number"
          min={min}
          max={max}
          inputMode="numeric"
          aria-label={label}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onBlur={commit}
          onKeyDown={(e) => {
            if (e.key === 'Enter') commit();
          }}
        />
        <span aria-hidden="true">{suffix}</span>
      </span>
    </label>
  );
}

export function SessionLengthsCard() {
  const { settings, updateSettings } = useStore();
  return (
    <section className="focus-card">
      <h2 className="focus-card-title">Session lengths</h2>
      <p className="focus-card-text">How long each focus and break lasts.</p>
      <div className="length-rows">
        <LengthField label="Focus" value={settings.focusMinutes} onChange={(n) => void updateSettings({ focusMinutes: n })} />
        <LengthField label="Short break" value={settings.shortBreakMinutes} onChange={(n) => void updateSettings({ shortBreakMinutes: n })} />
        <LengthField label="Long break" value={settings.longBreakMinutes} onChange={(n) => void updateSettings({ longBreakMinutes: n })} />
        <LengthField
          label="Long break every"
          value={settings.longBreakEvery}
          onChange={(n) => void updateSettings({ longBreakEvery: n })}
          suffix="sessions"
          min={2}
          max={12}
          wide
        />
      </div>
      <div className="focus-card-row focus-card-rule">
        <div>
          <div className="focus-row-title">Start breaks by themselves</div>
          <p className="focus-card-text">You'll still get a card.</p>
        </div>
        <Switch
          checked={settings.autoStartBreaks}
          label="Start breaks automatically"
          onChange={(v) => void updateSettings({ autoStartBreaks: v })}
        />
      </div>
    </section>
  );
}

const TEST_HOLD_MS = 5000;
const noEvents: readonly string[] = [];

export function FocusDndCard() {
  const { settings, updateSettings, toast } = useStore();
  // A failed status read leaves the last one in place.
  const { value: status, read: readStatus } = useBackendValue<DndStatus>(ipcCommands.dndStatus, noEvents);
  const askStatus = () => void readStatus();
  const [testing, setTesting] = useState(false);
  const alive = useRef(true);
  const holdTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    alive.current = true;
    const onFocus = () => void readStatus();
    window.addEventListener('focus', onFocus);
    return () => {
      alive.current = false;
      window.removeEventListener('focus', onFocus);
      clearTimeout(holdTimer.current);
    };
  }, [readStatus]);

  const label = `Turn on ${DND} while I focus`;
  const ready = status?.state === 'ready';

  const test = async () => {
    setTesting(true);
    try {
      await ipcCommands.dndTest();
      if (alive.current) toast(`${DND} is on for 5 seconds. New banners are hidden.`);
    } catch (err) {
      if (!alive.current) return;
      toast(errorText(err), 'error');
      askStatus();
    }
    holdTimer.current = setTimeout(() => {
      if (alive.current) setTesting(false);
    }, TEST_HOLD_MS);
  };

  return (
    <section className="focus-card">
      <h2 className="focus-card-title">{label}</h2>
      <div className="focus-card-row">
        <p className="focus-card-text">
          Silences other apps' notifications during a focus session, then turns it back off.
        </p>
        <Switch
          checked={settings.focusDnd}
          label={label}
          disabled={status?.state === 'unsupported'}
          onChange={(v) => {
            void updateSettings({ focusDnd: v }).then(askStatus);
          }}
        />
      </div>
      {status ? (
        <p className={'dnd-status' + (ready ? ' is-ready' : '')}>
          <span className="dnd-dot" aria-hidden="true" />
          {status.message}
        </p>
      ) : null}
      {ready && settings.focusDnd ? (
        <div className="focus-card-row focus-card-rule">
          <button type="button" className="button" disabled={testing} onClick={() => void test()}>
            {testing ? 'On for 5 seconds…' : 'Try It'}
          </button>
          <p className="focus-card-text">It also turns on by itself when a focus session starts.</p>
        </div>
      ) : null}
    </section>
  );
}
