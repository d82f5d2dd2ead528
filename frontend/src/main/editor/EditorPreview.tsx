// The editor's left side: the card as it will look, its colour, and when it
// rings.
import type { CSSProperties } from 'react';
import { CardView } from '../../card/CardView';
import { gradient } from '../../lib/gradients';
import type { RecurrenceType, ReminderInput } from '../../lib/types';
import { snoozeChoices } from '../../vocabulary/format';
import { useStore } from '../frame/store';
import { Field, GradientSwatches } from '../shared/controls';
import { scheduleSummary } from '../shared/schedule';
import type { DraftAction } from './draft';

export function EditorPreview({
  d,
  colour,
  picture,
  typeName,
  line,
  dispatch,
  onPreview,
}: {
  d: ReminderInput;
  colour: string;
  picture: string;
  typeName: string | undefined;
  line: { text: string; error: boolean };
  dispatch: (a: DraftAction) => void;
  onPreview: () => void;
}) {
  const { settings } = useStore();
  return (
    <aside className="editor-preview" aria-label="Preview">
      <div className="editor-glow" style={{ '--glow': gradient(colour).mid } as CSSProperties} aria-hidden="true" />
      <CardView
        preview
        content={{
          title: d.title.trim() || 'Your reminder',
          body: d.description.trim(),
          icon: picture,
          gradientId: colour,
          categoryName: typeName,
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
      <button type="button" className="button" onClick={onPreview}>
        Preview on Screen
      </button>
    </aside>
  );
}
