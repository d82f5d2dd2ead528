// The Progress screen: the last seven days at a glance.
import { useEffect, useMemo, useRef } from 'react';
import { eventNames, ipcCommands } from '../../lib/bridge';
import { useBackendValue } from '../../lib/useBackendValue';
import { formatShortDate, formatTime, weekdayOfDateKey } from '../../vocabulary/format';
import { gradientVars } from '../../lib/gradients';
import { Illustration } from '../../vocabulary/icons';
import type { HistoryEntry } from '../../lib/types';
import type { ScreenProps } from '../frame/nav';
import { useStore } from '../frame/store';
import { EmptyState, GradientBox, ProgressRing } from '../shared/controls';
import { statusWords } from '../shared/status';
import {
  barWidth,
  daySlots,
  daysShownUp,
  doneThisWeek,
  favourites as favouritesOf,
  heatGrid,
  heatLevel,
  sessionsText,
  weekHeadline,
  weekOf,
} from './progressMath';
import './progress.css';

const HISTORY_LIMIT = 200;
const readHistory = () => ipcCommands.recentHistory(HISTORY_LIMIT);
// A history change may leave every statistic as it was (a quiet-hours entry,
// a second snooze), so the data event itself brings a fresh read.
const historyEvents: readonly string[] = [eventNames.dataChanged];
const noHistory: HistoryEntry[] = [];

export function ProgressScreen(_props: ScreenProps) {
  const { stats, reminders, colorOf } = useStore();
  const { value, read } = useBackendValue(readHistory, historyEvents);
  const history = value ?? noHistory;

  // Read again whenever the store's statistics are replaced; a failure keeps the last list.
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    read();
  }, [stats, read]);

  const week = useMemo(() => (stats ? weekOf(stats.days) : []), [stats]);
  const dates = useMemo(() => week.map((d) => d.date), [week]);
  const dateKey = dates.join(',');
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const grid = useMemo(() => heatGrid(history, dates), [history, dateKey]);
  const favourites = useMemo(() => favouritesOf(history, reminders), [history, reminders]);
  const reminderById = useMemo(() => new Map(reminders.map((r) => [r.id, r])), [reminders]);

  if (!stats) return null;

  const done = doneThisWeek(week);
  const shownUp = daysShownUp(week);
  const todayValue = stats.todayTotal > 0 ? stats.todayDone / stats.todayTotal : 0;
  const largest = Math.max(1, ...favourites.map((f) => f.count));
  const dayNames = week.map((d, i) => (i === week.length - 1 ? 'Today' : weekdayOfDateKey(d.date)));

  return (
    <div className="progress-screen">
      <h1 className="screen-heading">
        <span className="screen-heading-muted">This week,</span>
        <span>{weekHeadline(done)}</span>
      </h1>

      <div className="progress-stats">
        <section className="progress-card progress-stat">
          <ProgressRing value={todayValue} size={72} stroke={8} label={`Today ${stats.todayPercent}% done`}>
            <span className="progress-ring-number">{stats.todayDone}</span>
          </ProgressRing>
          <div>
            <div className="progress-stat-label">Today</div>
            <div className="progress-stat-line">
              {stats.todayDone} <span className="muted">of {stats.todayTotal} done</span>
            </div>
          </div>
        </section>

        <section className="progress-card progress-stat progress-stat-col">
          <div className="progress-stat-label">Days you showed up</div>
          <div className="progress-stat-line">
            {shownUp} <span className="muted">of 7</span>
          </div>
          <div className="day-marks">
            {week.map((d) => {
              const name = weekdayOfDateKey(d.date);
              return (
                <span
                  key={d.date}
                  className={'day-mark' + (d.done > 0 ? ' is-on' : '')}
                  title={name}
                  aria-label={`${name}: ${d.done > 0 ? 'showed up' : 'nothing done'}`}
                  role="img"
                >
                  {name.charAt(0)}
                </span>
              );
            })}
          </div>
        </section>

        <section className="progress-card progress-stat progress-stat-col">
          <div className="progress-stat-label">Focus this week</div>
          <div className="progress-stat-line">{sessionsText(stats.weekFocusMinutes, stats.weekFocusSessions)}</div>
        </section>
      </div>

      <div className="progress-grid">
        <section className="progress-card">
          <h2 className="progress-card-title">When you take care of yourself</h2>
          <p className="progress-card-text">Reminders marked done, by time of day</p>
          <div
            className="heatmap"
            role="group"
            aria-label={`Done reminders this week by day and time. ${done} in total.`}
          >
            <span aria-hidden="true" />
            {dayNames.map((name, i) => (
              <span key={week[i].date} className="heatmap-day" aria-hidden="true">
                {name}
              </span>
            ))}
            {daySlots.map((slot, s) => (
              <HeatRow key={slot.label} label={slot.label} days={dayNames} counts={grid.cells[s]} max={grid.max} />
            ))}
          </div>
          <div className="heat-legend" aria-hidden="true">
            <span>Less</span>
            {[0, 1, 2, 3, 4].map((l) => (
              <span key={l} className={`heat-swatch heat-l${l}`} />
            ))}
            <span>More</span>
          </div>
        </section>

        <section className="progress-card">
          <h2 className="progress-card-title">Your favourites</h2>
          <p className="progress-card-text">Reminders you mark done most often</p>
          {favourites.length === 0 ? (
            <div className="favourites-empty">
              <Illustration name="favourites-empty" />
              <h3>No favourites yet</h3>
              <p>Mark a reminder as Done and it starts growing here.</p>
            </div>
          ) : (
            <>
              <ul className="favourites">
                {favourites.map((f) => (
                  <li key={f.reminder.id} className="favourite">
                    <GradientBox
                      gradientId={colorOf(f.reminder)}
                      className="favourite-bar"
                      style={{ width: `${barWidth(f.count, largest)}%` }}
                    >
                      <span className="favourite-title" dir="auto">{f.reminder.title}</span>
                    </GradientBox>
                    <span className="favourite-count" aria-label={`${f.count} times`}>
                      {f.count}×
                    </span>
                  </li>
                ))}
              </ul>
              <p className="favourites-total">This week, out of {done} done in total</p>
            </>
          )}
        </section>

        <section className="progress-card progress-lately">
          <h2 className="progress-card-title">Lately</h2>
          {history.length === 0 ? (
            <EmptyState
              picture="nothing-done"
              title="Nothing yet"
              text="When reminders pop up and you act on them, they show up here."
            />
          ) : (
            <ul className="lately">
              {history.slice(0, 8).map((entry) => {
                const reminder = entry.reminderId === null ? undefined : reminderById.get(entry.reminderId);
                const color = reminder ? colorOf(reminder) : 'cloud';
                return (
                  <li key={entry.id} className="lately-row">
                    <span className="lately-dot" style={gradientVars(color)} aria-hidden="true" />
                    <span className="lately-title" dir="auto">{entry.title}</span>
                    <StatusBadge entry={entry} />
                    <span className="lately-when">
                      {formatShortDate(entry.scheduledAt)} · {formatTime(entry.scheduledAt)}
                    </span>
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      </div>
    </div>
  );
}

interface HeatRowProps {
  label: string;
  days: string[];
  counts: number[];
  max: number;
}

function HeatRow({ label, days, counts, max }: HeatRowProps) {
  return (
    <>
      <span className="heatmap-slot" aria-hidden="true">
        {label}
      </span>
      {counts.map((c, i) => (
        // Each cell speaks its day, time and count; the colour alone says nothing to a screen reader.
        <span
          key={i}
          role="img"
          aria-label={`${days[i]}, ${label}: ${c} done`}
          className={`heat-cell heat-l${heatLevel(c, max)}`}
          title={c > 0 ? `${c} done` : undefined}
        />
      ))}
    </>
  );
}

function StatusBadge({ entry }: { entry: HistoryEntry }) {
  const words = statusWords[entry.status];
  if (!words) return <span className="badge badge-plain">{entry.status}</span>;
  const text =
    entry.status === 'snoozed' && entry.snoozedUntil !== null
      ? `Snoozed · ${formatTime(entry.snoozedUntil)}`
      : words.label;
  return (
    <span className={`badge badge-${words.badge}`} title={words.hint}>
      {text}
    </span>
  );
}
