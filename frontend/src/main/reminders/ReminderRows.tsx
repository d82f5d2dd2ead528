// The rows under the Reminders screen's tiles: the resting reminders, and the
// past one-time ones offered again.
import { Trash2 } from 'lucide-react';
import type { MouseEvent } from 'react';
import { formatShortDate, formatTime } from '../../vocabulary/format';
import { ArtIcon, CategoryIcon } from '../../vocabulary/icons';
import type { Reminder } from '../../lib/types';
import type { EditorArgs } from '../frame/editor';
import { GradientBox, Switch } from '../shared/controls';
import { reminderKey } from './ReminderTile';

interface RowActions {
  menu: (r: Reminder, e?: MouseEvent) => void;
  open: (args?: EditorArgs) => void;
  colorOf: (r: Reminder) => string;
  pictureOf: (r: Reminder) => string;
}

export function RestingRows({
  reminders,
  menu,
  open,
  toggle,
  colorOf,
  pictureOf,
  summary,
}: RowActions & {
  reminders: readonly Reminder[];
  toggle: (r: Reminder, on: boolean) => void;
  summary: (r: Reminder) => string;
}) {
  return (
    <section className="rem-section" aria-labelledby="resting-title">
      <header className="rem-group-head">
        <h2 id="resting-title">Resting</h2>
        <span className="rem-group-sub">Turned off. Switch one on to bring it back.</span>
        <span className="rem-count">{reminders.length}</span>
      </header>
      <ul className="rem-rows">
        {reminders.map((r) => (
          <li key={r.id} className="rem-row" data-focus-item="resting" onContextMenu={(e) => menu(r, e)}>
            <button type="button" className="rem-row-main" title="Edit" data-focus-key={reminderKey(r.id)} onClick={() => open({ reminder: r })}>
              <GradientBox gradientId={colorOf(r)} className="rem-row-pic">
                <CategoryIcon name={pictureOf(r)} art size={24} />
              </GradientBox>
              <span className="rem-row-text">
                <span className="rem-row-title" dir="auto">{r.title}</span>
                <span className="rem-row-sub">{summary(r)}</span>
              </span>
            </button>
            <Switch checked={false} onChange={() => toggle(r, true)} label={`Turn on ${r.title}`} />
          </li>
        ))}
      </ul>
    </section>
  );
}

/** The past one-time reminders, the first `folded` of them until all are asked for. */
export function PastRows({
  shown,
  total,
  folded,
  showAll,
  onShowAll,
  menu,
  open,
  remove,
  colorOf,
  pictureOf,
}: RowActions & {
  shown: readonly Reminder[];
  total: number;
  folded: number;
  showAll: boolean;
  onShowAll: () => void;
  remove: (r: Reminder) => void;
}) {
  return (
    <section className="rem-section" aria-labelledby="past-title">
      <header className="rem-group-head">
        <h2 id="past-title">Past one-time reminders</h2>
        <span className="rem-group-sub">Use one again with a new date and time.</span>
        <span className="rem-count">{total}</span>
      </header>
      <ul className="rem-rows">
        {shown.map((r) => (
          <li key={r.id} className="rem-row" data-focus-item="past" onContextMenu={(e) => menu(r, e)}>
            <button
              type="button"
              className="rem-row-main"
              title="Use again"
              data-focus-key={reminderKey(r.id)}
              onClick={() => open({ reminder: r, reuse: true })}
            >
              <GradientBox gradientId={colorOf(r)} className="rem-row-pic">
                <CategoryIcon name={pictureOf(r)} art size={24} />
              </GradientBox>
              <span className="rem-row-text">
                <span className="rem-row-title" dir="auto">{r.title}</span>
                <span className="rem-row-sub">
                  {r.lastFiredAt != null
                    ? `Last on ${formatShortDate(r.lastFiredAt)}, ${formatTime(r.lastFiredAt)}`
                    : 'Done'}
                </span>
              </span>
            </button>
            <button type="button" className="button button-quiet" onClick={() => open({ reminder: r, reuse: true })}>
              <ArtIcon name="status-use-again" size={20} />
              Use Again
            </button>
            <button
              type="button"
              className="icon-button"
              aria-label={`Delete ${r.title}`}
              title="Delete"
              onClick={() => remove(r)}
            >
              <Trash2 size={16} aria-hidden="true" />
            </button>
          </li>
        ))}
      </ul>
      {total > folded ? (
        <button type="button" className="button button-quiet rem-more" onClick={onShowAll}>
          {showAll ? 'Show fewer' : `Show all ${total}`}
        </button>
      ) : null}
    </section>
  );
}
