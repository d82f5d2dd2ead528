// The one dialog in which reminders are made and changed: a live card
// preview on the left, the fields on the right. Validation and storage are
// the back end's; its sentence is shown in the footer when a save fails.
import { useCallback, useEffect, useId, useLayoutEffect, useReducer, useRef } from 'react';
import { ipcCommands } from '../../lib/bridge';
import { formatClock, formatMinutes, snoozeChoices } from '../../vocabulary/format';
import { normalizeGradient } from '../../lib/gradients';
import type { Reminder } from '../../lib/types';
import type { EditorArgs } from '../frame/editor';
import { useEditor } from '../frame/editor';
import { useStore } from '../frame/store';
import { deleteWithUndo } from '../shared/reminderActions';
import { Modal } from '../shared/Modal';
import { Field, RadioGroup, Switch } from '../shared/controls';
import { useNow } from '../shared/time';
import { dayKey } from '../shared/clock';
import { type DraftAction, type DraftContext, type DraftState, draftToSave, initDraft, reduceDraft } from './draft';
import type { ReminderIdea } from '../shared/reminderInput';
import { blockingChecks, estimateNextFire, firingLine, quietNote, quietTimes } from '../shared/firing';
import { EditorPreview } from './EditorPreview';
import { Ideas } from './Ideas';
import { QuietNote, ScheduleFields } from './ScheduleFields';
import { TypeFields } from './TypeFields';
import './editor.css';

export interface ReminderEditorProps {
  args: EditorArgs;
  onClose: () => void;
}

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
  const checksId = useId();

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
      {/* Beside the button: a failed save is announced at once; why the
          button is disabled is in view however far the form scrolls, and is
          the button's description, read when it is reached rather than at
          every keystroke that changes it. */}
      <div className="editor-error">
        <p role="alert">{state.error}</p>
        <p id={checksId}>{checks.join(' ')}</p>
      </div>
      <button type="button" className="button" onClick={onClose}>
        Cancel
      </button>
      <button
        type="button"
        className="button button-primary"
        disabled={!canSave}
        aria-describedby={checks.length > 0 ? checksId : undefined}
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
        <EditorPreview
          d={d}
          colour={colour}
          picture={picture}
          typeName={type?.name}
          line={line}
          dispatch={dispatch}
          onPreview={previewOnScreen}
        />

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

          <TypeFields d={d} typeName={type?.name} dispatch={dispatch} />

          <ScheduleFields state={state} dispatch={dispatch} today={dayKey(now)} />

          {note ? <QuietNote note={note} ringInQuiet={d.ringInQuiet} dispatch={dispatch} /> : null}

          <Field label="Snooze for" group>
            {(labelId) => (
              <RadioGroup
                className="chip-row"
                labelledBy={labelId}
                value={d.snoozeDuration ?? USUAL}
                onChange={(m) => dispatch({ type: 'set', patch: { snoozeDuration: m === USUAL ? null : m } })}
                options={[
                  { value: USUAL, label: `Usual (${settings.defaultSnooze} min)` },
                  ...snoozeChoices.map((m) => ({ value: m, label: formatMinutes(m) })),
                ].map((o) => ({ ...o, className: 'chip', content: o.label }))}
              />
            )}
          </Field>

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
