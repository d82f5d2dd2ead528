// The ideas a new reminder can start from, as chips over the editor's form.
import { gradientVars } from '../../lib/gradients';
import { CategoryIcon } from '../../vocabulary/icons';
import { Field } from '../shared/controls';
import { type ReminderIdea, reminderIdeas } from '../shared/reminderInput';

export function Ideas({ applied, onPick }: { applied: string | null; onPick: (idea: ReminderIdea) => void }) {
  return (
    <Field label="Start from an idea" group>
      {(labelId) => (
        <div className="chip-row" role="group" aria-labelledby={labelId}>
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
      )}
    </Field>
  );
}
