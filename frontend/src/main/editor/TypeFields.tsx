// The editor's type of reminder, and the picture of one of the type "Custom".
import type { ReminderInput } from '../../lib/types';
import { CategoryIcon } from '../../vocabulary/icons';
import { useStore } from '../frame/store';
import { Field, RadioGroup } from '../shared/controls';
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
      <Field label="Type" group>
        {(labelId) => (
          <RadioGroup
            className="chip-row"
            labelledBy={labelId}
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
        )}
      </Field>

      {typeName === CUSTOM_TYPE ? (
        <Field label="Picture" group>
          {(labelId) => (
            <RadioGroup
              className="chip-row"
              labelledBy={labelId}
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
          )}
        </Field>
      ) : null}
    </>
  );
}
