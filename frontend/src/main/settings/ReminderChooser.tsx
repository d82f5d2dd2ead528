// The two-step chooser: which reminders are on, then when the user works.
import { useMemo, useState } from 'react';
import { ipcCommands } from '../../lib/bridge';
import type { Reminder } from '../../lib/types';
import { formatClock, formatTime } from '../../vocabulary/format';
import { Illustration } from '../../vocabulary/icons';
import { useStore } from '../frame/store';
import { Modal } from '../shared/Modal';
import { CategoryTile, Switch, WeekdayChips } from '../shared/controls';
import { scheduleSummary } from '../shared/schedule';
import { usePreview } from './ScreenSection';
import { chooserDoneText, END_BEFORE_START, workingHoursValid } from './settingsRules';

export interface ReminderChooserProps {
  onClose: () => void;
}

export function ReminderChooser({ onClose }: ReminderChooserProps) {
  const store = useStore();
  const { reminders, categories, settings, updateSettings, run, refresh, toast, colorOf, categoryById } = store;
  const preview = usePreview();
  const [step, setStep] = useState<1 | 2>(1);
  const [choices, setChoices] = useState<Map<number, boolean>>(() => new Map(reminders.map((r) => [r.id, r.enabled])));
  const [days, setDays] = useState<number[]>(settings.workingDays);
  const [start, setStart] = useState(settings.workingStart);
  const [end, setEnd] = useState(settings.workingEnd);
  const [quiet, setQuiet] = useState(settings.quietEnabled);
  const [finishing, setFinishing] = useState(false);

  // Reminders that arrive with a later reload have no choice yet and show their stored state.

  const groups = useMemo(() => {
    const known = [...categories].sort((a, b) => a.sortOrder - b.sortOrder);
    const list = known
      .map((c) => ({ key: String(c.id), name: c.name, icon: c.icon, items: reminders.filter((r) => r.categoryId === c.id) }))
      .filter((g) => g.items.length > 0);
    const other = reminders.filter((r) => r.categoryId === null || !categoryById(r.categoryId));
    if (other.length > 0) list.push({ key: 'other', name: 'Other', icon: 'sparkles', items: other });
    return list;
  }, [categories, reminders, categoryById]);

  const onCount = reminders.filter((r) => choices.get(r.id) ?? r.enabled).length;
  const hoursOk = workingHoursValid(start, end);
  const summarySettings = { ...settings, workingDays: days, workingStart: start, workingEnd: end };

  const skip = () => {
    void updateSettings({ onboarded: true });
    onClose();
  };

  const finish = async () => {
    setFinishing(true);
    for (const r of reminders) {
      const want = choices.get(r.id);
      if (want !== undefined && want !== r.enabled) {
        await run(ipcCommands.setReminderEnabled(r.id, want));
      }
    }
    await updateSettings({ workingDays: days, workingStart: start, workingEnd: end, quietEnabled: quiet, onboarded: true });
    await refresh();
    let after: Reminder[] | undefined;
    try {
      after = await ipcCommands.listReminders();
    } catch {
      // The switches and settings are saved; only the summary is missing.
      after = undefined;
    }
    if (after) toast(chooserDoneText(after, formatTime));
    onClose();
  };

  const title = step === 1 ? 'Choose your reminders' : 'When do you work?';
  const subtitle =
    step === 1
      ? 'Ivlora only reminds you about what you turn on. You can change this any time.'
      : 'Reminders that repeat during the day only run in your working hours.';

  return (
    <Modal
      title={title}
      subtitle={subtitle}
      width={620}
      icon={<span className="chooser-step">Step {step} of 2</span>}
      onClose={skip}
      className="chooser"
      footer={
        step === 1 ? (
          <>
            <button type="button" className="button" onClick={skip}>
              Skip for Now
            </button>
            <span className="chooser-count">{onCount} on</span>
            <button type="button" className="button button-primary" onClick={() => setStep(2)}>
              Next
            </button>
          </>
        ) : (
          <>
            <button type="button" className="button" onClick={() => setStep(1)}>
              Back
            </button>
            <button
              type="button"
              className="button button-primary"
              disabled={!hoursOk || days.length === 0 || finishing}
              onClick={() => void finish()}
            >
              Finish
            </button>
          </>
        )
      }
    >
      {step === 1 ? (
        <div className="chooser-list">
          <Illustration name="browse-ideas" />
          {groups.map((g) => (
            <section key={g.key} className="chooser-group" aria-label={g.name}>
              <h3 className="chooser-group-title" dir="auto">{g.name}</h3>
              {g.items.map((r) => (
                <div key={r.id} className="chooser-row">
                  <CategoryTile icon={categoryById(r.categoryId)?.icon ?? r.icon} gradientId={colorOf(r)} size="sm" />
                  <div className="chooser-row-text">
                    <div className="chooser-row-title" dir="auto">{r.title}</div>
                    <div className="chooser-row-hint">{scheduleSummary(r, summarySettings)}</div>
                  </div>
                  <Switch
                    checked={choices.get(r.id) ?? r.enabled}
                    label={r.title}
                    onChange={(v) => setChoices((prev) => new Map(prev).set(r.id, v))}
                  />
                </div>
              ))}
            </section>
          ))}
        </div>
      ) : (
        <div className="chooser-when">
          <div className="settings-row">
            <div className="settings-row-main">
              <div className="settings-row-title">Working days</div>
              <WeekdayChips value={days} onChange={setDays} />
            </div>
          </div>
          <div className="settings-row">
            <div className="settings-row-main">
              <label className="chooser-time">
                <span className="settings-row-title">Start</span>
                <input type="time" value={start} aria-invalid={!hoursOk} onChange={(e) => e.target.value && setStart(e.target.value)} />
              </label>
              <label className="chooser-time">
                <span className="settings-row-title">End</span>
                <input type="time" value={end} aria-invalid={!hoursOk} onChange={(e) => e.target.value && setEnd(e.target.value)} />
              </label>
            </div>
            {hoursOk ? null : (
              <div className="settings-row-hint is-alert" role="alert">
                {END_BEFORE_START}
              </div>
            )}
          </div>
          <div className="settings-row">
            <div className="settings-row-main">
              <div className="settings-row-text">
                <div className="settings-row-title">Quiet hours</div>
                <div className="settings-row-hint">
                  Repeating reminders are skipped at night, {formatClock(settings.quietStart)} to{' '}
                  {formatClock(settings.quietEnd)}.
                </div>
              </div>
              <Switch checked={quiet} label="Quiet hours" onChange={setQuiet} />
            </div>
          </div>
          <div className="settings-row">
            <div className="settings-row-main">
              <div className="settings-row-text">
                <div className="settings-row-title">Start Ivlora when I log in</div>
                <div className="settings-row-hint">Off for now. You can change this any time in Settings.</div>
              </div>
              <Switch
                checked={settings.launchAtStartup}
                label="Start Ivlora when I log in"
                onChange={(v) => void updateSettings({ launchAtStartup: v })}
              />
            </div>
          </div>
          <div className="settings-row">
            <div className="settings-row-main">
              <div className="settings-row-title">Try it</div>
              <button type="button" className="button" onClick={preview}>
                Preview a Reminder
              </button>
            </div>
          </div>
        </div>
      )}
    </Modal>
  );
}
