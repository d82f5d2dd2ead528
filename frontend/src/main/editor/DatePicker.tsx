// The date of a one-time reminder: Today, Tomorrow, or a day from a month
// grid that never offers a day in the past.
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { addDays, addMonths, arrowDayStep, dateText, dayStart, firstOfMonth, monthGrid } from '../shared/clock';

const HEADS = ['Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa', 'Su'];

const shortDate = (key: string) =>
  dateText(new Date(dayStart(key)!.getTime() + 12 * 3600_000), { weekday: 'short', day: 'numeric', month: 'short' });

export interface DatePickerProps {
  value: string | null;
  onChange: (key: string) => void;
  today: string;
}

export function DatePicker({ value, onChange, today }: DatePickerProps) {
  const tomorrow = addDays(today, 1);
  const [open, setOpen] = useState(false);
  const other = value && value !== today && value !== tomorrow;
  const choose = (key: string) => {
    onChange(key);
    setOpen(false);
  };
  return (
    <div className="date-picker">
      <div className="chip-row" role="group" aria-label="Date">
        <button type="button" className="chip" aria-pressed={value === today} onClick={() => choose(today)}>
          Today
        </button>
        <button type="button" className="chip" aria-pressed={value === tomorrow} onClick={() => choose(tomorrow)}>
          Tomorrow
        </button>
        <button
          type="button"
          className="chip"
          aria-pressed={Boolean(other)}
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
        >
          {other ? shortDate(value!) : 'Pick a Day'}
        </button>
      </div>
      {open ? <MonthGrid value={value} today={today} onChoose={choose} /> : null}
    </div>
  );
}

function MonthGrid({ value, today, onChoose }: { value: string | null; today: string; onChoose: (key: string) => void }) {
  const start = value && value >= today ? value : today;
  const [focused, setFocused] = useState(start);
  const [month, setMonth] = useState(firstOfMonth(start));
  const gridRef = useRef<HTMLDivElement>(null);
  const moved = useRef(false);
  const days = monthGrid(month);
  const inMonth = (key: string) => key.slice(0, 7) === month.slice(0, 7);
  // One day of the grid is reachable with Tab: the focused one, else the first that can be chosen.
  const tabDay = inMonth(focused) ? focused : days.find((k) => inMonth(k) && k >= today);
  const title = dateText(dayStart(month)!, { month: 'long', year: 'numeric' });

  useEffect(() => {
    if (!moved.current) return;
    moved.current = false;
    gridRef.current?.querySelector<HTMLButtonElement>(`[data-day="${focused}"]`)?.focus();
  }, [focused, month]);

  const move = (key: string) => {
    const next = key < today ? today : key;
    moved.current = true;
    setFocused(next);
    if (firstOfMonth(next) !== month) setMonth(firstOfMonth(next));
  };
  const onKey = (e: KeyboardEvent) => {
    const step = arrowDayStep(e.key);
    if (step === undefined) return;
    e.preventDefault();
    move(addDays(focused, step));
  };
  return (
    <div className="month-grid">
      <div className="month-head">
        <button
          type="button"
          className="icon-button"
          aria-label="Previous month"
          disabled={month <= firstOfMonth(today)}
          onClick={() => setMonth(addMonths(month, -1))}
        >
          <ChevronLeft size={18} aria-hidden="true" />
        </button>
        <span className="month-title">{title}</span>
        <button type="button" className="icon-button" aria-label="Next month" onClick={() => setMonth(addMonths(month, 1))}>
          <ChevronRight size={18} aria-hidden="true" />
        </button>
      </div>
      <div className="month-days" role="group" aria-label={title} ref={gridRef} onKeyDown={onKey}>
        {HEADS.map((h) => (
          <span key={h} className="month-dow" aria-hidden="true">
            {h}
          </span>
        ))}
        {days.map((key) => {
          const label = dateText(dayStart(key)!, { weekday: 'long', day: 'numeric', month: 'long' });
          return (
            <button
              key={key}
              type="button"
              data-day={key}
              className={`month-day${inMonth(key) ? '' : ' is-outside'}`}
              disabled={key < today}
              aria-pressed={key === value}
              aria-current={key === today ? 'date' : undefined}
              aria-label={label}
              tabIndex={key === tabDay ? 0 : -1}
              onClick={() => onChoose(key)}
            >
              {Number(key.slice(8))}
            </button>
          );
        })}
      </div>
    </div>
  );
}

