// The month calendar of the Reminders screen: six weeks of days with a dot
// per reminder, and the selected day's occurrences beside them.
import { ChevronLeft, ChevronRight, Moon } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { ipcCommands } from '../../lib/bridge';
import { formatMinutes, formatTime } from '../../vocabulary/format';
import { CategoryIcon } from '../../vocabulary/icons';
import type { AgendaDay, AgendaItem, Reminder } from '../../lib/types';
import { addDays, addMonths, arrowDayStep, dateText, dayKey, dayStart, firstOfMonth, monthGrid } from '../shared/clock';
import { useEditorOpener } from '../frame/editor';
import { useStore } from '../frame/store';
import { EmptyState, GradientBox } from '../shared/controls';
import { scheduleSummary } from '../shared/schedule';
import { useNow } from '../shared/time';
import { type TypeFilter, calendarPillWords, dayDots, dayItems, doneOfDay, isPastOnce, plural } from './logic';

export interface ReminderCalendarProps {
  filter: TypeFilter;
  search: string;
  onMenu: (r: Reminder, e: MouseEvent) => void;
}

const GRID_DAYS = 42;
const noon = (key: string) => new Date(dayStart(key)!.getTime() + 12 * 3600_000);

export function ReminderCalendar({ filter, search, onMenu }: ReminderCalendarProps) {
  const { reminders, agenda, categoryById, colorOf, settings } = useStore();
  const { open } = useEditorOpener();
  const nowMs = useNow(60_000);
  const today = dayKey(new Date(nowMs));
  const [month, setMonth] = useState(() => firstOfMonth(today));
  const [selected, setSelected] = useState(today);
  const [loaded, setLoaded] = useState<{ month: string; days: AgendaDay[] } | null>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const focusNext = useRef(false);
  const grid = useMemo(() => monthGrid(month), [month]);

  // Reload on every month change and every reload of the shared lists; a
  // reply for a month no longer shown is dropped.
  const latest = useRef(0);
  useEffect(() => {
    const ticket = ++latest.current;
    ipcCommands.agendaRange(grid[0], GRID_DAYS).then(
      (days) => ticket === latest.current && setLoaded({ month, days: Array.isArray(days) ? days : [] }),
      () => ticket === latest.current && setLoaded({ month, days: [] }),
    );
  }, [grid, month, reminders, agenda]);

  const byId = useMemo(() => new Map(reminders.map((r) => [r.id, r])), [reminders]);
  const byDay = useMemo(() => {
    const m = new Map<string, AgendaItem[]>();
    if (loaded?.month === month) for (const d of loaded.days) m.set(d.date, dayItems(d.items, filter, search, byId));
    return m;
  }, [loaded, month, filter, search, byId]);
  const loading = loaded?.month !== month;

  useEffect(() => {
    if (!focusNext.current) return;
    focusNext.current = false;
    const id = requestAnimationFrame(() =>
      gridRef.current?.querySelector<HTMLButtonElement>(`[data-day="${selected}"]`)?.focus(),
    );
    return () => cancelAnimationFrame(id);
  }, [selected, month]);

  const select = (key: string, focus = false) => {
    focusNext.current = focus;
    setSelected(key);
    if (firstOfMonth(key) !== month) setMonth(firstOfMonth(key));
  };
  const onKey = (e: KeyboardEvent) => {
    const step = arrowDayStep(e.key);
    if (step === undefined) return;
    e.preventDefault();
    select(addDays(selected, step), true);
  };

  const monthTitle = dateText(dayStart(month)!, { month: 'long', year: 'numeric' });
  const thisMonth = firstOfMonth(today) === month;
  const items = byDay.get(selected) ?? [];
  const filtered = filter !== 'all' || search.trim() !== '';

  return (
    <div className="calendar">
      <div className="cal-card">
        <div className="cal-head">
          <h2 className="cal-title">{monthTitle}</h2>
          <button
            type="button"
            className="button button-quiet"
            disabled={selected === today && thisMonth}
            onClick={() => select(today)}
          >
            Today
          </button>
          <button type="button" className="icon-button" aria-label="Previous month" onClick={() => setMonth(addMonths(month, -1))}>
            <ChevronLeft size={18} aria-hidden="true" />
          </button>
          <button type="button" className="icon-button" aria-label="Next month" onClick={() => setMonth(addMonths(month, 1))}>
            <ChevronRight size={18} aria-hidden="true" />
          </button>
        </div>
        <div className="cal-grid" role="group" aria-label={`${monthTitle}. Use the arrow keys to move between days.`} ref={gridRef} onKeyDown={onKey}>
          {grid.slice(0, 7).map((key) => (
            <span key={key} className="cal-dow" aria-hidden="true">
              {dateText(noon(key), { weekday: 'short' })}
            </span>
          ))}
          {grid.map((key) => {
            const dayList = byDay.get(key) ?? [];
            const dots = dayDots(dayList, byId, categoryById);
            const distinct = new Set(dayList.map((i) => i.reminderId)).size;
            const label = `${dateText(noon(key), { weekday: 'long', month: 'long', day: 'numeric' })}, ${
              distinct > 0 ? plural(distinct, 'reminder') : 'nothing planned'
            }`;
            const cls = ['cal-day'];
            if (key.slice(0, 7) !== month.slice(0, 7)) cls.push('is-outside');
            if (key < today) cls.push('is-past');
            return (
              <button
                key={key}
                type="button"
                data-day={key}
                className={cls.join(' ')}
                aria-pressed={key === selected}
                aria-current={key === today ? 'date' : undefined}
                aria-label={label}
                tabIndex={key === selected ? 0 : -1}
                onClick={() => select(key)}
              >
                <span className="cal-num">{Number(key.slice(8))}</span>
                <span className="cal-dots" aria-hidden="true">
                  {dots.colours.map((c, i) => (
                    <span key={i} className="cal-dot" style={{ background: c }} />
                  ))}
                  {dots.more > 0 ? <span className="cal-more">+{dots.more}</span> : null}
                </span>
              </button>
            );
          })}
        </div>
      </div>

      <DayPanel
        day={selected}
        today={today}
        items={items}
        loading={loading}
        filtered={filtered}
        byId={byId}
        render={(item, nextOwner) => {
          const r = byId.get(item.reminderId);
          const gradientId = r ? colorOf(r) : colorOf(item);
          const pill =
            nextOwner === item.reminderId && item.status === 'upcoming'
              ? 'Next'
              : item.kind === 'interval'
                ? item.status === 'snoozed'
                  ? 'Snoozed'
                  : null
                : (calendarPillWords[item.status] ?? null);
          const dim =
            selected < today ||
            (item.kind === 'interval' ? item.status === 'passed' : pill !== null && pill !== 'Snoozed' && pill !== 'Next');
          const picture = item.icon || r?.icon || categoryById(r?.categoryId ?? item.categoryId)?.icon || 'bell';
          let line: ReactNode;
          if (!r) line = 'Deleted';
          else if (item.kind === 'interval')
            line = `${item.doneCount} of ${item.totalCount} done${item.nextAt != null ? ` · next ${formatTime(item.nextAt)}` : ''}`;
          else
            line = (
              <>
                {r.ringInQuiet ? <Moon size={12} role="img" aria-label="Rings during quiet hours" /> : null}
                {scheduleSummary(r, settings)}
              </>
            );
          return (
            <GradientBox key={`${item.reminderId}-${item.at}-${item.kind}`} gradientId={gradientId} as="li" className={dim || !r ? 'cal-item is-dim' : 'cal-item'}>
              <button
                type="button"
                className="cal-item-main"
                disabled={!r}
                title={r ? (isPastOnce(r, nowMs / 1000) ? 'Use again' : 'Edit') : 'This reminder was deleted'}
                onClick={() => r && open(isPastOnce(r, Date.now() / 1000) ? { reminder: r, reuse: true } : { reminder: r })}
                onContextMenu={(e) => (r ? onMenu(r, e) : e.preventDefault())}
              >
                <span className="cal-item-time">
                  {item.kind === 'interval' ? (
                    <>
                      <small>Every</small>
                      {formatMinutes(item.intervalMinutes || 60)}
                    </>
                  ) : (
                    formatTime(item.at)
                  )}
                </span>
                <span className="cal-item-pic">
                  <CategoryIcon name={picture} art size={24} />
                </span>
                <span className="cal-item-text">
                  <span className="cal-item-title" dir="auto">{item.title}</span>
                  <span className="cal-item-sub">{line}</span>
                </span>
                {pill ? <span className="cal-pill">{pill}</span> : null}
              </button>
            </GradientBox>
          );
        }}
      />
    </div>
  );
}

interface DayPanelProps {
  day: string;
  today: string;
  items: AgendaItem[];
  loading: boolean;
  filtered: boolean;
  byId: ReadonlyMap<number, Reminder>;
  render: (item: AgendaItem, nextOwner: number | null) => ReactNode;
}

function DayPanel({ day, today, items, loading, filtered, render }: DayPanelProps) {
  const date = noon(day);
  const heading =
    day === today ? 'Today' : day === addDays(today, 1) ? 'Tomorrow' : dateText(date, { weekday: 'long' });
  const sameYear = day.slice(0, 4) === today.slice(0, 4);
  const dayLine = dateText(date, sameYear ? { day: 'numeric', month: 'long' } : { day: 'numeric', month: 'long', year: 'numeric' });
  const longDate = dateText(date, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
  let line = dayLine;
  if (items.length > 0) line += ` · ${plural(items.length, 'reminder')}`;
  if (day <= today && items.length > 0) line += ` · ${doneOfDay(items)} done`;
  const firstUpcoming = items
    .filter((i) => i.status === 'upcoming')
    .reduce<AgendaItem | undefined>((first, i) => (!first || i.at < first.at ? i : first), undefined);
  const nextOwner = firstUpcoming ? firstUpcoming.reminderId : null;
  return (
    <section className="cal-panel" aria-live="polite" aria-label={`Reminders on ${longDate}`}>
      <header className="cal-panel-head">
        <h2>{heading}</h2>
        <p className="screen-sub">{line}</p>
      </header>
      {loading ? (
        <p className="cal-loading">Loading…</p>
      ) : items.length === 0 ? (
        filtered ? (
          <EmptyState picture="search-empty" title="Nothing matches here" text="No reminders on this day match your search or type." />
        ) : day < today ? (
          <EmptyState picture="nothing-scheduled" title="A quiet day" text="Nothing was planned for this day." />
        ) : (
          <EmptyState picture="nothing-planned" title="Nothing planned" text="A free day. Enjoy the space." />
        )
      ) : (
        <ul className="cal-items">{items.map((i) => render(i, nextOwner))}</ul>
      )}
    </section>
  );
}
