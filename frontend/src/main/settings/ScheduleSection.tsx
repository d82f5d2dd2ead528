// Settings, "Schedule": the pause, working hours and quiet hours.
import { useState, type ReactNode } from 'react';
import { formatTime } from '../../vocabulary/format';
import { useStore } from '../frame/store';
import { Switch, WeekdayChips } from '../shared/controls';
import { useNow } from '../shared/time';
import { isPaused } from '../shared/PauseMenu';
import { Group, Row } from './rows';
import { END_BEFORE_START, toggleWorkingDay, workingHoursValid } from './settingsRules';

export interface ScheduleSectionProps {
  /** The pause row's control: a button that opens the pause menu below it. */
  pauseControl: (paused: boolean) => ReactNode;
}

export function ScheduleSection({ pauseControl }: ScheduleSectionProps) {
  const { settings, updateSettings } = useStore();
  const now = useNow(30000);
  // The pair is kept here so an invalid pair can be shown without being sent.
  const [hours, setHours] = useState({ start: settings.workingStart, end: settings.workingEnd });
  const paused = isPaused(settings.pausedUntil, now);
  const hoursOk = workingHoursValid(hours.start, hours.end);

  const changeHours = (key: 'start' | 'end', value: string) => {
    if (!value) return;
    const next = { ...hours, [key]: value };
    setHours(next);
    if (workingHoursValid(next.start, next.end)) {
      void updateSettings({ workingStart: next.start, workingEnd: next.end });
    }
  };

  return (
    <>
      <Group title="Pause">
        <Row
          title="Pause all reminders"
          hint={
            paused
              ? `Paused until ${formatTime(settings.pausedUntil as number)}.`
              : 'Hold all reminders for a meeting, a workshop or the rest of the day.'
          }
        >
          {pauseControl(paused)}
        </Row>
      </Group>

      <Group title="Working hours">
        <Row title="Limit to working hours" hint="Repeating reminders only run inside the hours you choose.">
          <Switch checked={settings.workingEnabled} label="Working hours" onChange={(v) => void updateSettings({ workingEnabled: v })} />
        </Row>
        {settings.workingEnabled ? (
          <>
            <Row title="Hours" hint={hoursOk ? undefined : END_BEFORE_START} alert={!hoursOk}>
              <span className="time-pair">
                <input
                  type="time"
                  aria-label="Working hours start"
                  aria-invalid={!hoursOk}
                  value={hours.start}
                  onChange={(e) => changeHours('start', e.target.value)}
                />
                <span aria-hidden="true">–</span>
                <input
                  type="time"
                  aria-label="Working hours end"
                  aria-invalid={!hoursOk}
                  value={hours.end}
                  onChange={(e) => changeHours('end', e.target.value)}
                />
              </span>
            </Row>
            <Row title="Days">
              <WeekdayChips
                value={settings.workingDays}
                onChange={(days) => {
                  // The chips hand over the toggled list; find the day toggled and refuse an empty week.
                  const toggled = [0, 1, 2, 3, 4, 5, 6].find(
                    (d) => days.includes(d) !== settings.workingDays.includes(d),
                  );
                  if (toggled === undefined) return;
                  const next = toggleWorkingDay(settings.workingDays, toggled);
                  if (next) void updateSettings({ workingDays: next });
                }}
              />
            </Row>
          </>
        ) : null}
      </Group>

      <Group title="Quiet hours">
        <Row
          title="Stay quiet at set times"
          hint="Repeating reminders are skipped. One-time reminders wait until quiet hours end."
        >
          <Switch checked={settings.quietEnabled} label="Quiet hours" onChange={(v) => void updateSettings({ quietEnabled: v })} />
        </Row>
        {settings.quietEnabled ? (
          <Row
            title="Quiet between"
            hint={
              settings.quietStart === settings.quietEnd
                ? 'Start and end are the same, so quiet hours never apply.'
                : undefined
            }
          >
            <span className="time-pair">
              <input
                type="time"
                aria-label="Quiet hours start"
                value={settings.quietStart}
                onChange={(e) => {
                  if (e.target.value) void updateSettings({ quietStart: e.target.value });
                }}
              />
              <span aria-hidden="true">–</span>
              <input
                type="time"
                aria-label="Quiet hours end"
                value={settings.quietEnd}
                onChange={(e) => {
                  if (e.target.value) void updateSettings({ quietEnd: e.target.value });
                }}
              />
            </span>
          </Row>
        ) : null}
      </Group>
    </>
  );
}
