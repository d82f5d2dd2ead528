// The editor's type of reminder, and the picture of one of the type "Custom".
import type { ReminderInput } from '../../lib/types';
import { CategoryIcon } from '../../vocabulary/icons';
import { useStore } from '../frame/store';
import { RadioGroup } from '../shared/controls';
import { CUSTOM_TYPE, type DraftAction, pictureChoices } from './draft';

export function TypeFields({
  d,
  typeName,
  dispatch,
}: {
  d: ReminderInput;
  typeName: string | undefined;
  dispatch: (a: DraftAction) => void;
}) {
  const { categories } = useStore();
  return (
    <>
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

      {typeName === CUSTOM_TYPE ? (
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
    </>
  );
}
