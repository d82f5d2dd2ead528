// The one dialog in which reminders are made and changed: a live card
// preview on the left, the fields on the right. Validation and storage are
// the back end's; its sentence is shown in the footer when a save fails.
import { Moon, Plus, X } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, type CSSProperties } from 'react';
import { CardView } from '../../card/CardView';
import { ipcCommands } from '../../lib/bridge';
import { formatClock, formatMinutes, snoozeChoices } from '../../vocabulary/format';
import { gradient, gradientVars, normalizeGradient } from '../../lib/gradients';
import { CategoryIcon } from '../../vocabulary/icons';
import type { RecurrenceType, Reminder } from '../../lib/types';
import type { EditorArgs } from '../frame/editor';
import { useEditor } from '../frame/editor';
import { useStore } from '../frame/store';
import { deleteWithUndo } from '../shared/reminderActions';
import { Modal } from '../shared/Modal';
import { Field, GradientSwatches, RadioGroup, Segmented, Switch, WeekdayChips } from '../shared/controls';
import { daysText, scheduleSummary } from '../shared/schedule';
import { useNow } from '../shared/time';
import { dayKey } from '../shared/clock';
import { DatePicker } from './DatePicker';
import {
  CUSTOM_TYPE,
  MAX_TIMES,
  type DraftAction,
  type DraftContext,
  type DraftState,
  draftToSave,
  initDraft,
  pictureChoices,
  reduceDraft,
} from './draft';
import { type ReminderIdea, reminderIdeas } from '../shared/reminderInput';
import { blockingChecks, estimateNextFire, firingLine, quietNote, quietTimes } from '../shared/firing';
import './editor.css';

export interface ReminderEditorProps {
  args: EditorArgs;
  onClose: () => void;
}

const REPEATS: ReadonlyArray<{ value: RecurrenceType; label: string }> = [
  { value: 'once', label: 'Once' },
  { value: 'daily', label: 'Every day' },
  { value: 'weekly', label: 'Some days' },
  { value: 'interval', label: 'Every few minutes' },
];
const INTERVAL_CHIPS = [20, 30, 45, 60, 90, 120];
const USUAL = 0;

export function ReminderEditor({ args, onClose }: ReminderEditorProps) {
  const store = useStore();
  const { settings, categories, reminders, run, toast, refresh, categoryById, colorOf } = store;
  const { open } = useEditor();
  const nowMs = useNow(30_000);
  // The settings, types and time go with every change, so the reducer stays a plain function.
  const [state, apply] = useReducer(
    (s: DraftState, step: { action: DraftAction; ctx: DraftContext }) => reduceDraft(s, step.action, step.ctx),
    null,
    () => initDraft({ ...args, template: args.template as ReminderIdea | undefined }, { settings, categories, now: new Date() }),
  );
  const dispatch = useCallback(
    (action: DraftAction) => apply({ action, ctx: { settings, categories, now: new Date() } }),
    [settings, categories],
  );
  const d = state.draft;
  const now = new Date(nowMs);
  const editing = Boolean(args.reminder) && !args.reuse;
  const isNew = !args.reminder;
  const type = categoryById(d.categoryId);
  const colour = normalizeGradient(colorOf(d));
  const estimate = estimateNextFire(d, settings, now);
  const line = firingLine(d, estimate, editing, now);
  const checks = blockingChecks(d, settings, now);
  const canSave = !state.saving && d.title.trim() !== '' && checks.length === 0;
  const quiet = quietTimes(d, settings);
  const note = quietNote(d, settings);
  const picture = d.icon || type?.icon || 'bell';
  const titleRef = useRef<HTMLInputElement>(null);

  const saveRef = useRef<() => void>(() => {});
  useLayoutEffect(() => {
    saveRef.current = () => void save();
  });
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
        e.preventDefault();
        saveRef.current();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);
  useEffect(() => titleRef.current?.focus(), []);

  async function save() {
    if (!canSave) return;
    dispatch({ type: 'saving', saving: true });
    const input = draftToSave(d, settings);
    // A reminder reused after it was deleted comes back as a new one.
    if (args.reuse && !reminders.some((r) => r.id === input.id)) delete input.id;
    try {
      await ipcCommands.saveReminder(input);
    } catch (err) {
      dispatch({ type: 'saving', saving: false });
      dispatch({ type: 'error', error: typeof err === 'string' && err ? err : 'Could not save the reminder.' });
      return;
    }
    const title = d.title.trim();
    let text = isNew ? `“${title}” is all set` : args.reuse ? `“${title}” is back on` : 'Saved';
    if (quiet.length > 0 && !d.ringInQuiet) {
      text +=
        d.recurrenceType === 'once'
          ? `. It will wait until ${formatClock(settings.quietEnd)}.`
          : ". It won't ring during quiet hours.";
    }
    toast(text);
    // Closed once the lists are drawn anew, so that the focus goes back to
    // the reminder's control where it is now (a reused reminder leaves the
    // past ones for its tile).
    await refresh();
    onClose();
  }

  async function remove() {
    const r = args.reminder as Reminder;
    const done = await deleteWithUndo(r, { run, toast, refresh, openEditor: open });
    if (done) onClose();
  }

  const previewOnScreen = () =>
    void run(
      ipcCommands.previewNotification(colour, d.title.trim() || 'Your reminder', d.description.trim(), picture, type?.name),
      "Here's how it looks",
    );

  const titleText = args.reuse ? 'Use again' : editing ? 'Edit reminder' : 'New reminder';
  const footer = (
    <div className="editor-foot">
      {editing ? (
        <button type="button" className="button button-danger" onClick={() => void remove()}>
          Delete
        </button>
      ) : null}
      {/* Beside the button it keeps disabled, so the reason is in view however far the form scrolls. */}
      <p className="editor-error" role="alert">
        {state.error ?? checks.join(' ')}
      </p>
      <button type="button" className="button" onClick={onClose}>
        Cancel
      </button>
      <button
        type="button"
        className="button button-primary"
        disabled={!canSave}
        onClick={() => void save()}
        aria-keyshortcuts="Control+Enter"
      >
        {isNew ? 'Add Reminder' : 'Save'}
        <kbd className="kbd-hint" aria-hidden="true">
          Ctrl+↵
        </kbd>
      </button>
    </div>
  );

  return (
    <Modal
      title={titleText}
      subtitle={args.reuse ? 'Everything is kept. Pick when it should remind you this time.' : undefined}
      width={900}
      fixed
      onClose={onClose}
      footer={footer}
      className="editor-modal"
    >
      <div className="editor">
        <aside className="editor-preview" aria-label="Preview">
          <div className="editor-glow" style={{ '--glow': gradient(colour).mid } as CSSProperties} aria-hidden="true" />
          <CardView
            preview
            content={{
              title: d.title.trim() || 'Your reminder',
              body: d.description.trim(),
              icon: picture,
              gradientId: colour,
              categoryName: type?.name,
              timeLabel: 'just now',
              primaryLabel: 'Done',
              canSnooze: true,
              snoozeMinutes: d.snoozeDuration ?? settings.defaultSnooze,
              snoozeOptions: snoozeChoices,
            }}
          />
          <Field label="Card colour">
            {() => (
              <GradientSwatches value={colour} onChange={(id) => dispatch({ type: 'colour', gradientId: id })} label="Card colour" />
            )}
          </Field>
          <p className="editor-summary">{scheduleSummary({ ...d, recurrenceType: d.recurrenceType as RecurrenceType }, settings)}</p>
          <p className={line.error ? 'editor-when is-error' : 'editor-when'}>{line.text}</p>
          <button type="button" className="button" onClick={previewOnScreen}>
            Preview on Screen
          </button>
        </aside>

        <div className="editor-form">
          {isNew ? <Ideas applied={state.idea} onPick={(idea) => dispatch({ type: 'idea', idea })} /> : null}
          <Field label="What should Ivlora remind you about?">
            {(id) => (
              <input
                id={id}
                ref={titleRef}
                className="input"
                maxLength={120}
                dir="auto"
                placeholder="Time for a water break!"
                value={d.title}
                onChange={(e) => dispatch({ type: 'set', patch: { title: e.target.value } })}
              />
            )}
          </Field>
          <Field label="A friendly note (optional)">
            {(id) => (
              <textarea
                id={id}
                className="input"
                rows={2}
                maxLength={500}
                dir="auto"
                placeholder="You've been working for a while. Take a sip."
                value={d.description}
                onChange={(e) => dispatch({ type: 'set', patch: { description: e.target.value } })}
              />
            )}
          </Field>

          <div className="field">
            <span className="field-label" id="editor-type">
              Type
            </span>
            <RadioGroup
              className="chip-row"
              labelledBy="editor-type"
              value={d.categoryId}
              onChange={(id) => dispatch({ type: 'category', id })}
              options={categories.map((c) => ({
                value: c.id,
                label: c.name,
                className: 'chip',
                content: (
                  <>
                    <CategoryIcon name={c.icon} art size={18} />
                    <span className="chip-text" dir="auto">{c.name}</span>
                  </>
                ),
              }))}
            />
          </div>

          {type?.name === CUSTOM_TYPE ? (
            <div className="field">
              <span className="field-label" id="editor-picture">
                Picture
              </span>
              <RadioGroup
                className="chip-row"
                labelledBy="editor-picture"
                value={d.icon || 'sparkles'}
                onChange={(icon) => dispatch({ type: 'set', patch: { icon: icon === 'sparkles' ? null : icon } })}
                options={pictureChoices.map((p) => ({
                  value: p.icon,
                  label: p.title,
                  title: p.title,
                  className: 'picture-choice',
                  content: <CategoryIcon name={p.icon} art size={26} />,
                }))}
              />
            </div>
          ) : null}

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
                today={dayKey(now)}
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

          {note ? (
            <div className="notice editor-note" role="note">
              <Moon size={16} aria-hidden="true" />
              <p>{note}</p>
              {d.ringInQuiet ? (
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
          ) : null}

          <div className="field">
            <span className="field-label">Snooze for</span>
            <RadioGroup
              className="chip-row"
              label="Snooze for"
              value={d.snoozeDuration ?? USUAL}
              onChange={(m) => dispatch({ type: 'set', patch: { snoozeDuration: m === USUAL ? null : m } })}
              options={[
                { value: USUAL, label: `Usual (${settings.defaultSnooze} min)` },
                ...snoozeChoices.map((m) => ({ value: m, label: formatMinutes(m) })),
              ].map((o) => ({ ...o, className: 'chip', content: o.label }))}
            />
          </div>

          <div className="editor-switch-row">
            <div>
              <p className="editor-switch-title">Reminder is on</p>
              <p className="field-hint">Turn off to keep it without being reminded.</p>
            </div>
            <Switch
              checked={d.enabled !== false}
              onChange={(on) => dispatch({ type: 'set', patch: { enabled: on } })}
              label="Reminder is on"
            />
          </div>
        </div>
      </div>
    </Modal>
  );
}

function Ideas({ applied, onPick }: { applied: string | null; onPick: (idea: ReminderIdea) => void }) {
  return (
    <div className="field">
      <span className="field-label" id="editor-ideas">
        Start from an idea
      </span>
      <div className="chip-row" role="group" aria-labelledby="editor-ideas">
        {reminderIdeas.map((idea) => {
          const on = applied === idea.title;
          return (
            <button
              key={idea.title}
              type="button"
              className="chip idea-chip"
              style={gradientVars(idea.colour)}
              aria-pressed={on}
              title={on ? 'Remove this idea' : idea.title}
              onClick={() => onPick(idea)}
            >
              <CategoryIcon name={idea.icon} art size={18} />
              <span className="chip-text">{idea.short}</span>
            </button>
          );
        })}
      </div>
    </div>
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
      <div className="field">
        <span className="field-label">Every</span>
        <div className="interval-row">
          <RadioGroup
            className="chip-row"
            label="Every"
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
      </div>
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
