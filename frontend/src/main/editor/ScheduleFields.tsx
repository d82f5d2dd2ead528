// The editor's "When": how it repeats, on which day or days, at which
// times or every how many minutes, and the note about quiet hours.
import { Moon, Plus, X } from 'lucide-react';
import type { RecurrenceType } from '../../lib/types';
import { formatClock, formatMinutes } from '../../vocabulary/format';
import { useStore } from '../frame/store';
import { Field, RadioGroup, Segmented, Switch, WeekdayChips } from '../shared/controls';
import { daysText } from '../shared/schedule';
import { DatePicker } from './DatePicker';
import { MAX_TIMES, type DraftAction, type DraftState } from './draft';

const REPEATS: ReadonlyArray<{ value: RecurrenceType; label: string }> = [
  { value: 'once', label: 'Once' },
  { value: 'daily', label: 'Every day' },
  { value: 'weekly', label: 'Some days' },
  { value: 'interval', label: 'Every few minutes' },
];
const INTERVAL_CHIPS = [20, 30, 45, 60, 90, 120];

export function ScheduleFields({
  state,
  dispatch,
  today,
}: {
  state: DraftState;
  dispatch: (a: DraftAction) => void;
  today: string;
}) {
  const d = state.draft;
  return (
    <>
      <div className="field">
        <span className="field-label">When</span>
        <Segmented
          value={d.recurrenceType as RecurrenceType}
          options={REPEATS}
          onChange={(repeat) => dispatch({ type: 'repeat', repeat })}
          label="When"
          fill
        />
      </div>

      {d.recurrenceType === 'once' ? (
        <div className="field">
          <span className="field-label">On</span>
          <DatePicker
            value={d.scheduledDate}
            today={today}
            onChange={(key) => dispatch({ type: 'set', patch: { scheduledDate: key } })}
          />
        </div>
      ) : null}
      {d.recurrenceType === 'weekly' ? (
        <div className="field">
          <span className="field-label">On</span>
          <WeekdayChips value={d.recurrenceDays} onChange={(days) => dispatch({ type: 'set', patch: { recurrenceDays: days } })} />
        </div>
      ) : null}
      {d.recurrenceType !== 'interval' ? (
        <div className="field">
          <span className="field-label">{d.scheduledTimes.length > 1 ? 'At these times' : 'At'}</span>
          <div className="time-list">
            {d.scheduledTimes.map((t, i) => (
              <span className="time-item" key={i}>
                <input
                  type="time"
                  className="input input-time"
                  aria-label={`Time ${i + 1}`}
                  value={t}
                  onChange={(e) => dispatch({ type: 'time', index: i, value: e.target.value })}
                />
                {d.scheduledTimes.length > 1 ? (
                  <button
                    type="button"
                    className="icon-button"
                    aria-label="Remove time"
                    title="Remove time"
                    onClick={() => dispatch({ type: 'removeTime', index: i })}
                  >
                    <X size={16} aria-hidden="true" />
                  </button>
                ) : null}
              </span>
            ))}
            {d.scheduledTimes.length < MAX_TIMES ? (
              <button type="button" className="button button-quiet" onClick={() => dispatch({ type: 'addTime' })}>
                <Plus size={16} aria-hidden="true" />
                Another Time
              </button>
            ) : null}
          </div>
        </div>
      ) : (
        <IntervalFields state={state} dispatch={dispatch} />
      )}
    </>
  );
}

function IntervalFields({
  state,
  dispatch,
}: {
  state: DraftState;
  dispatch: (a: DraftAction) => void;
}) {
  const { settings } = useStore();
  const d = state.draft;
  const working = !d.windowStart || !d.windowEnd;
  const interval = d.intervalMinutes ?? 0;
  const hint = settings.workingEnabled
    ? `${formatClock(settings.workingStart)} to ${formatClock(settings.workingEnd)}, ${daysText(settings.workingDays)}. You can change these in Settings.`
    : `Working hours are off, so it runs ${formatClock('08:00')} to ${formatClock('20:00')} every day. Turn them on in Settings.`;
  return (
    <>
      <Field label="Every" group>
        {(labelId) => (
          <div className="interval-row">
            <RadioGroup
              className="chip-row"
              labelledBy={labelId}
              value={interval}
              options={INTERVAL_CHIPS.map((m) => ({ value: m, label: formatMinutes(m), className: 'chip', content: formatMinutes(m) }))}
              onChange={(m) => dispatch({ type: 'set', patch: { intervalMinutes: m } })}
            />
            <label className="minutes-input">
              <span className="visually-hidden">Custom minutes</span>
              <input
                type="number"
                className="input"
                min={5}
                max={720}
                aria-label="Custom minutes"
                value={interval || ''}
                onChange={(e) => {
                  const n = Math.round(Number(e.target.value));
                  dispatch({ type: 'set', patch: { intervalMinutes: Number.isFinite(n) && n > 0 ? Math.min(720, n) : null } });
                }}
              />
              <span aria-hidden="true">min</span>
            </label>
          </div>
        )}
      </Field>
      <div className="editor-switch-row">
        <div>
          <p className="editor-switch-title">Only during my working hours</p>
          {working ? <p className="field-hint">{hint}</p> : null}
        </div>
        <Switch checked={working} onChange={(on) => dispatch({ type: 'workingOnly', on })} label="Only during working hours" />
      </div>
      {!working ? (
        <div className="window-row">
          <Field label="From">
            {(id) => (
              <input id={id} type="time" className="input input-time" value={d.windowStart ?? ''} onChange={(e) => dispatch({ type: 'window', edge: 'start', value: e.target.value })} />
            )}
          </Field>
          <Field label="Until">
            {(id) => (
              <input id={id} type="time" className="input input-time" value={d.windowEnd ?? ''} onChange={(e) => dispatch({ type: 'window', edge: 'end', value: e.target.value })} />
            )}
          </Field>
          <WeekdayChips
            value={d.recurrenceDays.length > 0 ? d.recurrenceDays : [0, 1, 2, 3, 4, 5, 6]}
            onChange={(days) => dispatch({ type: 'windowDays', days })}
          />
        </div>
      ) : null}
    </>
  );
}

/** Why the reminder may not ring in quiet hours, and the ways out. */
export function QuietNote({
  note,
  ringInQuiet,
  dispatch,
}: {
  note: string;
  ringInQuiet: boolean | undefined;
  dispatch: (a: DraftAction) => void;
}) {
  const { settings } = useStore();
  return (
    <div className="notice editor-note" role="note">
      <Moon size={16} aria-hidden="true" />
      <p>{note}</p>
      {ringInQuiet ? (
        <button type="button" className="button button-quiet" onClick={() => dispatch({ type: 'set', patch: { ringInQuiet: false } })}>
          Keep It Quiet
        </button>
      ) : (
        <>
          <button type="button" className="button button-quiet" onClick={() => dispatch({ type: 'set', patch: { ringInQuiet: true } })}>
            Ring Anyway
          </button>
          <button type="button" className="button button-quiet" onClick={() => dispatch({ type: 'moveOutOfQuiet' })}>
            Move to {formatClock(settings.quietEnd)}
          </button>
        </>
      )}
    </div>
  );
}
