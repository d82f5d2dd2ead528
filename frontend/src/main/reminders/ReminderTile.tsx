// A reminder that is on, as a tile of the Reminders screen's list.
import { Moon, MoreHorizontal } from 'lucide-react';
import { memo, useEffect, useLayoutEffect, useRef, type MouseEvent } from 'react';
import { formatTime, relativeTime } from '../../vocabulary/format';
import { CategoryIcon } from '../../vocabulary/icons';
import type { Reminder, Settings } from '../../lib/types';
import { GradientBox, Switch } from '../shared/controls';
import { scheduleSummary } from '../shared/schedule';

/** Names the control that opens a reminder, wherever its tile or row is drawn. */
export const reminderKey = (id: number) => `reminder-${id}`;

export interface TileActions {
  lostFocus: (id: number) => void;
  edit: (r: Reminder) => void;
  preview: (r: Reminder) => void;
  menu: (r: Reminder, e?: MouseEvent) => void;
  toggle: (r: Reminder, on: boolean) => void;
  gradientOf: (r: Reminder) => string;
  pictureOf: (r: Reminder) => string;
  summaryOf: (r: Reminder) => string;
}

/**
 * A reminder's schedule line under the settings, kept per reminder record:
 * the line formats clock times, and a keystroke or a new minute should not
 * word again the lines of tiles it draws again.
 */
export function summaryKeeper(settings: Settings): (r: Reminder) => string {
  const kept = new WeakMap<Reminder, string>();
  return (r) => {
    let line = kept.get(r);
    if (line === undefined) {
      line = scheduleSummary(r, settings);
      kept.set(r, line);
    }
    return line;
  };
}

// Drawn again only when its reminder, the minute or the shared helpers change.
export const ReminderTile = memo(function ReminderTile({ r, now, tileActions: a }: { r: Reminder; now: number; tileActions: TileActions }) {
  // A control focused for the reminder shown before lets go when the tile
  // takes another one, as it would had that reminder's tile gone: a second
  // press must not act on a reminder the user never chose.
  const inner = useRef<HTMLDivElement>(null);
  const shown = useRef(r.id);
  // The reminder the tile showed when the focus came: a dialog closing in the
  // same drawing may give it the focus for the reminder it shows now.
  const focusedFor = useRef<string | null>(null);
  useEffect(() => {
    const el = inner.current!;
    const onFocusIn = () => {
      focusedFor.current = el.querySelector('.rem-tile-main')?.getAttribute('data-focus-key') ?? null;
    };
    el.addEventListener('focusin', onFocusIn);
    return () => el.removeEventListener('focusin', onFocusIn);
  }, []);
  // When that reminder is drawn in another tile (a reload moved it), the
  // screen moves the focus after it once every tile is drawn.
  useLayoutEffect(() => {
    const before = shown.current;
    if (before === r.id) return;
    shown.current = r.id;
    const focused = document.activeElement;
    if (!(focused instanceof HTMLElement) || !inner.current?.contains(focused) || focusedFor.current === reminderKey(r.id)) return;
    focused.blur();
    a.lostFocus(before);
  }, [r.id, a]);
  const foot =
    r.snoozedUntil != null
      ? `Snoozed · ${formatTime(r.snoozedUntil)}`
      : r.nextFireAt != null
        ? `${formatTime(r.nextFireAt)} · ${relativeTime(r.nextFireAt, now / 1000)}`
        : 'Off';
  const onMenu = (e?: MouseEvent) => a.menu(r, e);
  return (
    <GradientBox gradientId={a.gradientOf(r)} className="rem-tile">
      <div ref={inner} className="rem-tile-inner" data-focus-item="tile" onContextMenu={onMenu}>
        <button type="button" className="rem-tile-main" title="Edit" data-focus-key={reminderKey(r.id)} onClick={() => a.edit(r)}>
          <span className="rem-tile-pic">
            <CategoryIcon name={a.pictureOf(r)} art size={30} />
          </span>
          <span className="rem-tile-title" dir="auto">{r.title}</span>
          <span className="rem-tile-sub">
            {r.ringInQuiet ? <Moon size={13} aria-label="Rings during quiet hours" role="img" /> : null}
            {a.summaryOf(r)}
          </span>
        </button>
        <div className="rem-tile-actions">
          <button
            type="button"
            className="rem-tile-button"
            title="Show this reminder on screen now, to see how it looks"
            aria-label={`Preview ${r.title} on screen`}
            onClick={() => a.preview(r)}
          >
            Preview
          </button>
          <button type="button" className="rem-tile-icon" aria-label={`More actions for ${r.title}`} onClick={onMenu}>
            <MoreHorizontal size={16} aria-hidden="true" />
          </button>
        </div>
        <div className="rem-tile-foot">
          <span className="rem-tile-when">{foot}</span>
          <Switch checked onChange={(on) => a.toggle(r, on)} label={`Turn off ${r.title}`} />
        </div>
      </div>
    </GradientBox>
  );
});
