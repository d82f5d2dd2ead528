// The reminder types themselves: a list, a form for one type, and the
// question before one is deleted.
import { Pencil, Trash2 } from 'lucide-react';
import { Fragment, useState } from 'react';
import { ipcCommands } from '../../lib/bridge';
import { gradient } from '../../lib/gradients';
import { CategoryIcon, lineIcons } from '../../vocabulary/icons';
import type { Category, CategoryInput } from '../../lib/types';
import { useStore } from '../frame/store';
import { Modal } from '../shared/Modal';
import { byFocusKey, type FocusTarget, samePlace, useFocusLanding } from '../shared/focus';
import { CategoryTile, Field, GradientSwatches, RadioGroup } from '../shared/controls';
import { plural } from './logic';

type Mode = { kind: 'list' } | { kind: 'form'; draft: CategoryInput } | { kind: 'delete'; category: Category };

// The list's controls, found again once the list is drawn anew.
const editKey = (id: number) => `type-edit-${id}`;
const NEW_KEY = 'type-new';
const NAME_KEY = 'type-name';

export function TypesDialog({ onClose }: { onClose: () => void }) {
  const { categories, reminders, run, setCategories } = useStore();
  const [mode, setMode] = useState<Mode>({ kind: 'list' });
  // While a save is on its way a second press would add the type twice.
  const [saving, setSaving] = useState(false);
  const countOf = (id: number) => reminders.filter((r) => r.categoryId === id).length;
  // The form and the confirmation take away the control that had the focus;
  // it comes back to the list, on the type concerned or the opener.
  const land = useFocusLanding();
  const back = (...targets: FocusTarget[]) => {
    setMode({ kind: 'list' });
    land(...targets, byFocusKey(NEW_KEY));
  };

  let dialog;
  if (mode.kind === 'form') {
    const d = mode.draft;
    const opener = d.id == null ? byFocusKey(NEW_KEY) : byFocusKey(editKey(d.id));
    const set = (patch: Partial<CategoryInput>) => setMode({ kind: 'form', draft: { ...d, ...patch } });
    const save = async () => {
      if (saving) return;
      setSaving(true);
      const isNew = d.id == null;
      const list = await run(
        ipcCommands.saveCategory({ id: d.id ?? null, name: d.name, icon: d.icon || 'sparkles', gradientId: d.gradientId || 'lilac' }),
        isNew ? 'Type added' : 'Type updated',
      );
      setSaving(false);
      // Refused (a name taken, say): the webview dropped the focus from the
      // disabled Save; the name is what is likely to change.
      if (list === undefined) return land(byFocusKey(NAME_KEY));
      setCategories(list);
      // A new type is the one the list did not have before.
      const saved = isNew ? list.find((c) => !categories.some((old) => old.id === c.id))?.id : d.id;
      back(saved != null ? byFocusKey(editKey(saved)) : null, opener);
    };
    dialog = (
      <Modal
        title={d.id == null ? 'New type' : 'Edit type'}
        subtitle="A name, an icon, and the colour new reminders of this type start with."
        width={600}
        onClose={() => back(opener)}
        footer={
          // Its own buttons, not the list's drawn over: a focus left on Save must not end up on Done.
          <Fragment key="form">
            <button type="button" className="button" onClick={() => back(opener)}>
              Cancel
            </button>
            <button type="button" className="button button-primary" disabled={saving || d.name.trim() === ''} onClick={() => void save()}>
              Save
            </button>
          </Fragment>
        }
      >
        <div className="types-form">
          <Field label="Name">
            {(id) => (
              <input
                id={id}
                className="input"
                maxLength={40}
                autoFocus
                dir="auto"
                data-focus-key={NAME_KEY}
                value={d.name}
                onChange={(e) => set({ name: e.target.value })}
              />
            )}
          </Field>
          <Field label="Icon" group>
            {(labelId) => (
              <RadioGroup
                className="icon-grid"
                labelledBy={labelId}
                value={d.icon}
                onChange={(icon) => set({ icon })}
                options={Object.keys(lineIcons).map((id) => ({
                  value: id,
                  label: id,
                  title: id,
                  className: 'icon-toggle',
                  content: <CategoryIcon name={id} size={20} />,
                }))}
              />
            )}
          </Field>
          <Field label="Starting colour">
            {() => <GradientSwatches value={d.gradientId} onChange={(g) => set({ gradientId: g })} label="Starting colour" />}
          </Field>
        </div>
      </Modal>
    );
  } else {
    dialog = (
      <Modal
        title="Reminder types"
        subtitle="Types group your reminders and give them an icon."
        width={600}
        onClose={onClose}
        footer={
          <Fragment key="list">
            <button
              type="button"
              className="button"
              data-focus-key={NEW_KEY}
              onClick={() => setMode({ kind: 'form', draft: { id: null, name: '', icon: 'sparkles', gradientId: 'aqua' } })}
            >
              New Type
            </button>
            <button type="button" className="button button-primary" onClick={onClose}>
              Done
            </button>
          </Fragment>
        }
      >
        <ul className="rem-rows types-list">
          {categories.map((c) => (
            <li key={c.id} className="rem-row" data-focus-item="type">
              <CategoryTile icon={c.icon} gradientId={c.gradientId} size="sm" />
              <span className="rem-row-text">
                <span className="rem-row-title" dir="auto">{c.name}</span>
                <span className="rem-row-sub">
                  {plural(countOf(c.id), 'reminder')} · starts {gradient(c.gradientId).name.toLowerCase()}
                </span>
              </span>
              <button
                type="button"
                className="icon-button"
                aria-label={`Edit ${c.name}`}
                data-focus-key={editKey(c.id)}
                onClick={() => setMode({ kind: 'form', draft: { id: c.id, name: c.name, icon: c.icon, gradientId: c.gradientId } })}
              >
                <Pencil size={16} aria-hidden="true" />
              </button>
              {!c.builtin ? (
                <button type="button" className="icon-button" aria-label={`Delete ${c.name}`} onClick={() => setMode({ kind: 'delete', category: c })}>
                  <Trash2 size={16} aria-hidden="true" />
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      </Modal>
    );
  }

  let confirm = null;
  if (mode.kind === 'delete') {
    const c = mode.category;
    const n = countOf(c.id);
    const remove = async () => {
      // Taken while the row is there: once it is gone, its neighbour.
      const place = samePlace(byFocusKey(editKey(c.id))());
      const next = await run(ipcCommands.deleteCategory(c.id), 'Type deleted');
      if (next !== undefined) setCategories(next);
      back(place);
    };
    confirm = (
      <Modal
        title={`Delete “${c.name}”?`}
        subtitle={n > 0 ? `Its ${plural(n, 'reminder')} stay, without a category.` : 'It has no reminders.'}
        width={440}
        onClose={() => back()}
        footer={
          <>
            <button type="button" className="button" onClick={() => back()}>
              Cancel
            </button>
            <button type="button" className="button button-danger" onClick={() => void remove()}>
              Delete Type
            </button>
          </>
        }
      />
    );
  }
  // The list stays in place under the confirmation, so the focus it had comes back to it.
  return (
    <>
      {dialog}
      {confirm}
    </>
  );
}
