// Every reminder: as a month calendar of occurrences or as a list grouped by
// the day each one fires next, with search, a type filter, the resting and
// the past one-time reminders, and the types dialog.
import { CalendarDays, List, Plus, Settings2 } from 'lucide-react';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { CategoryIcon } from '../../vocabulary/icons';
import { readStored, storageKeys, writeStored } from '../../lib/storage';
import type { Reminder } from '../../lib/types';
import { useEditorOpener } from '../frame/editor';
import type { ScreenProps } from '../frame/nav';
import { useStore } from '../frame/store';
import { EmptyState, Segmented } from '../shared/controls';
import { focusFirst, focusLost } from '../shared/focus';
import { dialogOpen } from '../shared/Modal';
import { useNow } from '../shared/time';
import { preview } from '../shared/reminderActions';
import { countLine, dayGroups, partsSize, searchGroups, searchParts, typeParts } from './logic';
import { ReminderCalendar } from './ReminderCalendar';
import { TypesDialog } from './TypesDialog';
import { useReminderActions } from './useReminderActions';
import { useGrowingLimit, tilesWithin } from './growingList';
import { ReminderTile, reminderKey, summaryKeeper, type TileActions } from './ReminderTile';
import { PastRows, RestingRows } from './ReminderRows';
import { SearchField } from './SearchField';
import './reminders.css';

type View = 'calendar' | 'list';
const PAST_FOLDED = 5;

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
                            Ctrl+N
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
            <RestingRows
              reminders={parts.resting}
              menu={menu}
              open={open}
              toggle={toggle}
              colorOf={colorOf}
              pictureOf={pictureOf}
              summary={summary}
            />
          ) : null}

          {parts.past.length > 0 ? (
            <PastRows
              shown={past}
              total={parts.past.length}
              folded={PAST_FOLDED}
              showAll={showAllPast}
              onShowAll={() => setShowAllPast((v) => !v)}
              menu={menu}
              open={open}
              remove={remove}
              colorOf={colorOf}
              pictureOf={pictureOf}
            />
          ) : null}
        </>
      )}

      {typesOpen ? <TypesDialog onClose={() => setTypesOpen(false)} /> : null}
    </section>
  );
}
