// Every reminder: as a month calendar of occurrences or as a list grouped by
// the day each one fires next, with search, a type filter, the resting and
// the past one-time reminders, and the types dialog.
import { CalendarDays, List, Moon, MoreHorizontal, Plus, Search, Settings2, Trash2, X } from 'lucide-react';
import { memo, startTransition, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent, type RefObject } from 'react';
import { formatShortDate, formatTime, relativeTime } from '../../vocabulary/format';
import { ArtIcon, CategoryIcon } from '../../vocabulary/icons';
import { readStored, storageKeys, writeStored } from '../../lib/storage';
import type { Reminder, Settings } from '../../lib/types';
import { useEditorOpener } from '../frame/editor';
import type { ScreenProps } from '../frame/nav';
import { useStore } from '../frame/store';
import { EmptyState, GradientBox, Segmented, Switch } from '../shared/controls';
import { focusFirst, focusLost } from '../shared/focus';
import { dialogOpen } from '../shared/Modal';
import { scheduleSummary } from '../shared/schedule';
import { useNow } from '../shared/time';
import { preview } from '../shared/reminderActions';
import { countLine, dayGroups, partsSize, searchGroups, searchParts, typeParts, type ListGroup } from './logic';
import { ReminderCalendar } from './ReminderCalendar';
import { TypesDialog } from './TypesDialog';
import { useReminderActions } from './useReminderActions';
import './reminders.css';

type View = 'calendar' | 'list';
const PAST_FOLDED = 5;

/** Names the control that opens a reminder, wherever its tile or row is drawn. */
const reminderKey = (id: number) => `reminder-${id}`;

function readView(): View {
  return readStored(storageKeys.remindersView) === 'list' ? 'list' : 'calendar';
}

export function RemindersScreen({ nav }: ScreenProps) {
  const { reminders, categories, categoryById, colorOf, settings } = useStore();
  const { open } = useEditorOpener();
  const { deps, menu, toggle, remove } = useReminderActions();
  const [view, setView] = useState<View>(readView);
  const [query, setQuery] = useState('');
  const [showAllPast, setShowAllPast] = useState(false);
  const [typesOpen, setTypesOpen] = useState(false);
  const searchRef = useRef<HTMLInputElement>(null);
  const now = useNow(30_000);
  const filter = nav.filter;
  const type = filter === 'all' ? undefined : categoryById(filter);

  // The type's parts and day groups are worked out once per reload and minute;
  // a keystroke only narrows them down.
  const all = useMemo(() => typeParts(reminders, filter, now / 1000), [reminders, filter, now]);
  const parts = useMemo(() => searchParts(all, query), [all, query]);
  const allGroups = useMemo(() => dayGroups(all.active, new Date(now)), [all.active, now]);
  const groups = useMemo(() => searchGroups(allGroups, query), [allGroups, query]);
  const found = partsSize(parts);
  const searching = query.trim() !== '';

  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === 'f') {
        // A dialog over the screen keeps the focus.
        if (dialogOpen()) return;
        e.preventDefault();
        searchRef.current?.focus();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []);

  const chooseView = (v: View) => {
    setView(v);
    writeStored(storageKeys.remindersView, v);
  };
  const clearSearch = useRef<() => void>(() => {});
  const newInType = () => open(filter === 'all' ? {} : { categoryId: filter });
  const summary = useMemo(() => summaryKeeper(settings), [settings]);
  const pictureOf = (r: Reminder) => r.icon || categoryById(r.categoryId)?.icon || 'bell';
  const past = showAllPast ? parts.past : parts.past.slice(0, PAST_FOLDED);
  const sentinel = useRef<HTMLDivElement>(null);
  const limit = useGrowingLimit(view === 'list' ? parts.active.length : 0, `${filter} ${query}`, sentinel);
  const drawn = useMemo(() => tilesWithin(groups, limit), [groups, limit]);
  // A tile that let go of the focus when a reload moved its reminder: the
  // focus follows the reminder to its new tile (not to a row below, where
  // switching it off took it).
  const lostFor = useRef<number | null>(null);
  useLayoutEffect(() => {
    const id = lostFor.current;
    if (id == null) return;
    lostFor.current = null;
    if (focusLost()) focusFirst([document.querySelector(`.rem-tile-main[data-focus-key="${reminderKey(id)}"]`)]);
  });
  const tileActions = useMemo<TileActions>(
    () => ({
      lostFocus: (id) => {
        lostFor.current = id;
      },
      edit: (r) => open({ reminder: r }),
      preview: (r) => void preview(r, deps),
      menu,
      toggle,
      gradientOf: colorOf,
      pictureOf: (r) => r.icon || categoryById(r.categoryId)?.icon || 'bell',
      summaryOf: summary,
    }),
    [open, deps, menu, toggle, colorOf, categoryById, summary],
  );

  return (
    <section className="screen-reminders" aria-labelledby="reminders-title">
      <header className="rem-head">
        <div className="rem-titles">
          <h1 id="reminders-title" className="screen-title" dir="auto">
            {type?.name ?? 'Reminders'}
          </h1>
          <p className="screen-sub">{countLine(all)}</p>
        </div>
        <div className="rem-tools">
          <Segmented
            value={view}
            label="View"
            onChange={chooseView}
            options={[
              { value: 'calendar', label: 'Calendar', icon: <CalendarDays size={16} aria-hidden="true" /> },
              { value: 'list', label: 'List', icon: <List size={16} aria-hidden="true" /> },
            ]}
          />
          <SearchField inputRef={searchRef} clearRef={clearSearch} onQuery={setQuery} />
        </div>
      </header>

      <div className="rem-filter">
        <div className="chip-row" role="group" aria-label="Show">
          <button type="button" className="chip" aria-pressed={filter === 'all'} onClick={() => nav.setFilter('all')}>
            All
          </button>
          {categories.map((c) => (
            <button key={c.id} type="button" className="chip" aria-pressed={filter === c.id} onClick={() => nav.setFilter(c.id)}>
              <CategoryIcon name={c.icon} size={16} />
              <span className="chip-text" dir="auto">{c.name}</span>
            </button>
          ))}
        </div>
        <button type="button" className="button button-quiet" onClick={() => setTypesOpen(true)}>
          <Settings2 size={16} aria-hidden="true" />
          Types
        </button>
      </div>

      {searching && found === 0 ? (
        <EmptyState
          picture="search-empty"
          title="No matches"
          text={`Nothing matches “${query.trim()}”.`}
          action={
            <button type="button" className="button" onClick={() => clearSearch.current()}>
              Clear Search
            </button>
          }
        />
      ) : (
        <>
          {type && !searching && found === 0 ? (
            <EmptyState
              picture="type-empty"
              title={`No ${type.name} reminders yet`}
              text="Add one and it will show up here."
              action={
                <button type="button" className="button button-primary" onClick={newInType}>
                  Add Reminder
                </button>
              }
            />
          ) : null}
          {filter === 'all' && !searching && parts.active.length === 0 ? (
            <EmptyState
              picture="none-on"
              title="No reminders are on"
              text="Pick a few from the starter set, or make your own."
              action={
                <div className="action-row">
                  <button type="button" className="button button-primary" onClick={newInType}>
                    Add Reminder
                  </button>
                  <button type="button" className="button" onClick={nav.openChooser}>
                    Choose Reminders
                  </button>
                </div>
              }
            />
          ) : null}

          <div className="rem-view" key={view}>
            {view === 'calendar' ? (
              <ReminderCalendar filter={filter} search={query} onMenu={menu} />
            ) : (
              <div className="rem-groups">
                {(groups.length > 0 ? groups : [null]).map((g, i) => (
                  <section key={g?.key ?? 'empty'} className="rem-group" aria-label={g?.title}>
                    {g ? (
                      <header className="rem-group-head">
                        <h2>{g.title}</h2>
                        <span className="rem-group-sub">{g.subtitle}</span>
                        <span className="rem-count">{g.reminders.length}</span>
                      </header>
                    ) : null}
                    <div className="rem-tile-grid">
                      {i === 0 ? (
                        <button type="button" className="rem-tile rem-tile-new" onClick={newInType}>
                          <Plus size={22} aria-hidden="true" />
                          <span>New reminder</span>
                          <kbd className="search-hint" aria-hidden="true">
                            Ctrl+ N
                          </kbd>
                        </button>
                      ) : null}
                      {/* Tiles are kept by their place: a keystroke hands the drawn
                          tiles other reminders, which changes their texts instead
                          of building new tiles and tearing down the old ones. */}
                      {g
                        ? drawn[i].map((r, place) => <ReminderTile key={place} r={r} now={now} tileActions={tileActions} />)
                        : null}
                    </div>
                  </section>
                ))}
                <div ref={sentinel} className="rem-list-end" aria-hidden="true" />
              </div>
            )}
          </div>

          {parts.resting.length > 0 ? (
            <section className="rem-section" aria-labelledby="resting-title">
              <header className="rem-group-head">
                <h2 id="resting-title">Resting</h2>
                <span className="rem-group-sub">Turned off. Switch one on to bring it back.</span>
                <span className="rem-count">{parts.resting.length}</span>
              </header>
              <ul className="rem-rows">
                {parts.resting.map((r) => (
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
          ) : null}

          {parts.past.length > 0 ? (
            <section className="rem-section" aria-labelledby="past-title">
              <header className="rem-group-head">
                <h2 id="past-title">Past one-time reminders</h2>
                <span className="rem-group-sub">Use one again with a new date and time.</span>
                <span className="rem-count">{parts.past.length}</span>
              </header>
              <ul className="rem-rows">
                {past.map((r) => (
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
              {parts.past.length > PAST_FOLDED ? (
                <button type="button" className="button button-quiet rem-more" onClick={() => setShowAllPast((v) => !v)}>
                  {showAllPast ? 'Show fewer' : `Show all ${parts.past.length}`}
                </button>
              ) : null}
            </section>
          ) : null}
        </>
      )}

      {typesOpen ? <TypesDialog onClose={() => setTypesOpen(false)} /> : null}
    </section>
  );
}

/**
 * The search field. It keeps the text itself, so a keystroke draws only the
 * field at once; the screen takes the text as a transition, which a quicker
 * next keystroke replaces. `clearRef` is set to its clearing, which also
 * brings the focus back to the field.
 */
function SearchField({
  inputRef,
  clearRef,
  onQuery,
}: {
  inputRef: RefObject<HTMLInputElement | null>;
  clearRef: RefObject<() => void>;
  onQuery: (query: string) => void;
}) {
  const [text, setText] = useState('');
  const change = (next: string) => {
    setText(next);
    startTransition(() => onQuery(next));
  };
  const clear = () => {
    change('');
    inputRef.current?.focus();
  };
  useLayoutEffect(() => {
    clearRef.current = clear;
  });
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Escape' && text !== '') {
      e.preventDefault();
      e.stopPropagation();
      change('');
    }
  };
  return (
    <div className="search">
      <Search size={16} aria-hidden="true" className="search-icon" />
      <input
        ref={inputRef}
        className="input search-input"
        type="search"
        placeholder="Search"
        aria-label="Search reminders"
        value={text}
        onChange={(e) => change(e.target.value)}
        onKeyDown={onKey}
      />
      {text !== '' ? (
        <button type="button" className="icon-button search-clear" aria-label="Clear search" onClick={clear}>
          <X size={16} aria-hidden="true" />
        </button>
      ) : (
        <kbd className="search-hint" aria-hidden="true">
          Ctrl+ F
        </kbd>
      )}
    </div>
  );
}

interface TileActions {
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
function summaryKeeper(settings: Settings): (r: Reminder) => string {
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

/** Each group's reminders within the limit, so a render walks only the tiles it draws. */
function tilesWithin(groups: readonly ListGroup[], limit: number): Reminder[][] {
  const out: Reminder[][] = [];
  let left = limit;
  for (const g of groups) {
    const take = g.reminders.slice(0, Math.max(0, left));
    left -= take.length;
    out.push(take);
  }
  return out;
}

const FIRST_TILES = 16;
const MORE_TILES = 40;

/**
 * How many tiles to draw: a screenful at first, and more whenever the end of
 * the list comes near the view (without an observer, on the next frames).
 * A new search or type starts again from a screenful, so a keystroke never
 * builds or tears down more tiles than are near the view.
 */
function useGrowingLimit(total: number, resetKey: string, sentinel: RefObject<HTMLElement | null>): number {
  const [state, setState] = useState({ key: resetKey, limit: FIRST_TILES });
  if (state.key !== resetKey) setState({ key: resetKey, limit: FIRST_TILES });
  const limit = state.key === resetKey ? state.limit : FIRST_TILES;
  useEffect(() => {
    if (limit >= total) return;
    const grow = () => setState((s) => ({ ...s, limit: s.limit + MORE_TILES }));
    const el = sentinel.current;
    if (!el || typeof IntersectionObserver === 'undefined') {
      const id = setTimeout(grow, 16);
      return () => clearTimeout(id);
    }
    const io = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && grow(), { rootMargin: '600px' });
    io.observe(el);
    return () => io.disconnect();
  }, [limit, total, sentinel]);
  return limit;
}

// Drawn again only when its reminder, the minute or the shared helpers change.
const ReminderTile = memo(function ReminderTile({ r, now, tileActions: a }: { r: Reminder; now: number; tileActions: TileActions }) {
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
