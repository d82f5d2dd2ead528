// The reminder types themselves: a list, a form for one type, and the
// question before one is deleted.
import { Pencil, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { ipcCommands } from '../../lib/bridge';
import { gradient } from '../../lib/gradients';
import { CategoryIcon, lineIcons } from '../../vocabulary/icons';
import type { Category, CategoryInput } from '../../lib/types';
import { useStore } from '../frame/store';
import { Modal } from '../shared/Modal';
import { CategoryTile, Field, GradientSwatches, RadioGroup } from '../shared/controls';
import { plural } from './logic';

type Mode = { kind: 'list' } | { kind: 'form'; draft: CategoryInput } | { kind: 'delete'; category: Category };

export function TypesDialog({ onClose }: { onClose: () => void }) {
  const { categories, reminders, run, setCategories } = useStore();
  const [mode, setMode] = useState<Mode>({ kind: 'list' });
  // While a save is on its way a second press would add the type twice.
  const [saving, setSaving] = useState(false);
  const countOf = (id: number) => reminders.filter((r) => r.categoryId === id).length;
  const back = () => setMode({ kind: 'list' });

  if (mode.kind === 'form') {
    const d = mode.draft;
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
      if (list === undefined) return;
      setCategories(list);
      back();
    };
    return (
      <Modal
        title={d.id == null ? 'New type' : 'Edit type'}
        subtitle="A name, an icon, and the colour new reminders of this type start with."
        width={600}
        onClose={back}
        footer={
          <>
            <button type="button" className="button" onClick={back}>
              Cancel
            </button>
            <button type="button" className="button button-primary" disabled={saving || d.name.trim() === ''} onClick={() => void save()}>
              Save
            </button>
          </>
        }
      >
        <div className="types-form">
          <Field label="Name">
            {(id) => (
              <input id={id} className="input" maxLength={40} autoFocus dir="auto" value={d.name} onChange={(e) => set({ name: e.target.value })} />
            )}
          </Field>
          <div className="field">
            <span className="field-label" id="type-icon">
              Icon
            </span>
            <RadioGroup
              className="icon-grid"
              labelledBy="type-icon"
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
          </div>
          <Field label="Starting colour">
            {() => <GradientSwatches value={d.gradientId} onChange={(g) => set({ gradientId: g })} label="Starting colour" />}
          </Field>
        </div>
      </Modal>
    );
  }

  const list = (
    <Modal
      title="Reminder types"
      subtitle="Types group your reminders and give them an icon."
      width={600}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="button" onClick={() => setMode({ kind: 'form', draft: { id: null, name: '', icon: 'sparkles', gradientId: 'aqua' } })}>
            New Type
          </button>
          <button type="button" className="button button-primary" onClick={onClose}>
            Done
          </button>
        </>
      }
    >
      <ul className="rem-rows types-list">
        {categories.map((c) => (
          <li key={c.id} className="rem-row">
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

  if (mode.kind === 'delete') {
    const c = mode.category;
    const n = countOf(c.id);
    const remove = async () => {
      const next = await run(ipcCommands.deleteCategory(c.id), 'Type deleted');
      if (next !== undefined) setCategories(next);
      back();
    };
    return (
      <>
        {list}
        <Modal
          title={`Delete “${c.name}”?`}
          subtitle={n > 0 ? `Its ${plural(n, 'reminder')} stay, without a category.` : 'It has no reminders.'}
          width={440}
          onClose={back}
          footer={
            <>
              <button type="button" className="button" onClick={back}>
                Cancel
              </button>
              <button type="button" className="button button-danger" onClick={() => void remove()}>
                Delete Type
              </button>
            </>
          }
        />
      </>
    );
  }
  return list;
}
