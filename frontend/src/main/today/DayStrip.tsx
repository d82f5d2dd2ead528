// The day's reminders in one row that scrolls sideways: by wheel, by the
// arrow buttons, or by dragging with the mouse.
//
// A day may hold a thousand items. Only the columns near the view are drawn;
// the rest of the row is stretches of empty space of the right width, so
// scrolling, the fades and the arrows behave as if every column were there.
// The focused column keeps its neighbours drawn, so Tab and Shift+Tab still
// walk through every item in order, and each column tells assistive
// technology its place among all of them.
import { Check, ChevronLeft, ChevronRight, Plus, Repeat, X } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type MouseEvent, type PointerEvent, type ReactNode } from 'react';
import { gradientVars } from '../../lib/gradients';
import type { AgendaItem } from '../../lib/types';
import { formatTime } from '../../vocabulary/format';
import { CategoryIcon } from '../../vocabulary/icons';
import { useEditorOpener } from '../frame/editor';
import { useStore } from '../frame/store';
import { isFinished, statusWords } from '../shared/status';
import { drawnRanges, lookOf, splitMeridiem, stripKey, stripStartIndex } from './logic';

const COLUMN = 98;
const STEP = 108;
const DRAG_THRESHOLD = 5;
const EDGE = 2;
// The width of the fade at an edge of the row that has more beyond it.
const FADE = 28;
// The row's own padding: a column's place is PAD + index × STEP.
const PAD = 2;
// Columns drawn beyond each edge of the view, so that a drag or an arrow
// press shows columns already there rather than an empty frame.
const OVERSCAN = 8;
// The view's width before the row is laid out (and in a page without layout).
const GUESS_WIDTH = 1120;

/** Scrolls the row at once, whatever its smooth scrolling. */
function jump(el: HTMLElement, left: number) {
  el.style.scrollBehavior = 'auto';
  el.scrollLeft = left;
  el.style.scrollBehavior = '';
}

export function DayStrip({ agenda, nextId }: { agenda: AgendaItem[]; nextId: number | null }) {
  const { reminders, categoryById, colorOf } = useStore();
  const { open } = useEditorOpener();
  // A day may hold thousands of items: each finds its reminder by id, not by a search.
  const byId = useMemo(() => new Map(reminders.map((r) => [r.id, r])), [reminders]);
  const ref = useRef<HTMLDivElement>(null);
  const [edges, setEdges] = useState({ start: false, end: false });
  const drag = useRef<{ x: number; left: number; moved: boolean; id: number } | null>(null);
  const swallow = useRef(false);
  const [dragging, setDragging] = useState(false);
  const count = agenda.length;
  const startLeft = (n: readonly AgendaItem[]) => Math.max(0, PAD + stripStartIndex(n) * STEP - 8);
  // The part of the row in view, in px; the first frame already draws where the row will stand.
  const [view, setView] = useState(() => ({ left: startLeft(agenda), width: GUESS_WIDTH }));
  // The focused column, by its item: a reload that brings items before it
  // moves it along the row, and it must stay drawn where it went.
  const [focusedKey, setFocusedKey] = useState<string | null>(null);
  const focusedAt = focusedKey == null ? -1 : agenda.findIndex((item) => stripKey(item) === focusedKey);
  const focused = focusedAt === -1 ? null : focusedAt;
  // Where it was drawn last time, to keep it in place when the row changes.
  const focusedBefore = useRef<number | null>(null);

  const measure = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    setEdges({ start: el.scrollLeft > EDGE, end: el.scrollWidth - el.clientWidth - el.scrollLeft > EDGE });
    // Only a move to other columns draws again, not every pixel of a scroll.
    const left = Math.floor(el.scrollLeft / STEP) * STEP;
    const width = Math.ceil((el.clientWidth || GUESS_WIDTH) / STEP) * STEP;
    setView((v) => (v.left === left && v.width === width ? v : { left, width }));
  }, []);

  const firstOpen = agenda.findIndex((i) => !isFinished(i.status));
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const before = focusedBefore.current;
    // A jump, not a glide through the day: the columns on the way are not
    // drawn. A keyboard user's column stays where it stood instead.
    if (focused != null && before != null) jump(el, el.scrollLeft + (focused - before) * STEP);
    else jump(el, startLeft(agenda));
    measure();
    // Only a change in the number of items moves the strip.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [count, measure]);
  useLayoutEffect(() => {
    focusedBefore.current = focused;
  });

  useEffect(() => {
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [measure]);

  const scrollBy = (dir: number) => ref.current?.scrollBy({ left: dir * 3 * STEP, behavior: 'smooth' });

  const indexOf = (el: EventTarget | null) => {
    const item = el instanceof Element ? el.closest<HTMLElement>('[data-index]') : null;
    return item && ref.current?.contains(item) ? Number(item.dataset.index) : null;
  };
  const onFocus = (e: FocusEvent) => {
    const index = indexOf(e.target);
    if (index == null) return;
    // Tab from outside lands on the first drawn column, which may lie beyond
    // the edge of the view; the user expects the one in view.
    const inView = Math.max(0, Math.min(count - 1, Math.round((ref.current!.scrollLeft - PAD) / STEP)));
    if (indexOf(e.relatedTarget) == null && index < inView) {
      ref.current!.querySelector<HTMLElement>(`[data-index="${inView}"] button`)?.focus();
      return;
    }
    setFocusedKey(stripKey(agenda[index]));
    // The webview leaves a column that shows in part (under a fade, say)
    // where it is: bring the focused one wholly into view, at once (its own
    // reveal after the focus would stop a glide).
    const el = ref.current!;
    if (!el.clientWidth) return;
    const left = PAD + index * STEP;
    const right = left + COLUMN;
    if (left < el.scrollLeft + FADE) jump(el, Math.max(0, left - FADE));
    else if (right > el.scrollLeft + el.clientWidth - FADE) jump(el, right - el.clientWidth + FADE);
  };
  const onBlur = (e: FocusEvent) => {
    if (indexOf(e.relatedTarget) == null) setFocusedKey(null);
  };

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || e.pointerType !== 'mouse') return;
    drag.current = { x: e.clientX, left: ref.current!.scrollLeft, moved: false, id: e.pointerId };
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    const dx = e.clientX - d.x;
    if (!d.moved && Math.abs(dx) < DRAG_THRESHOLD) return;
    if (!d.moved) {
      d.moved = true;
      setDragging(true);
      ref.current!.setPointerCapture?.(d.id);
    }
    ref.current!.scrollLeft = d.left - dx;
  };
  const onPointerUp = () => {
    const d = drag.current;
    drag.current = null;
    if (!d?.moved) return;
    setDragging(false);
    swallow.current = true;
    setTimeout(() => (swallow.current = false), 50);
  };
  const onClickCapture = (e: MouseEvent) => {
    if (!swallow.current) return;
    swallow.current = false;
    e.stopPropagation();
    e.preventDefault();
  };

  const column = (item: AgendaItem, i: number) => {
    const look = lookOf(item.status);
    const words = statusWords[item.status];
    const r = byId.get(item.reminderId);
    const interval = item.kind === 'interval';
    const when = interval ? item.nextAt : item.at;
    const time =
      interval && item.status !== 'upcoming' && item.nextAt == null ? { time: '–', marker: '' } : splitMeridiem(formatTime(when ?? item.at));
    const isNext = i === firstOpen && nextId != null && item.reminderId === nextId;
    return (
      <div
        key={stripKey(item)}
        role="listitem"
        aria-posinset={i + 1}
        aria-setsize={count}
        data-index={i}
        className={`strip-col look-${look}`}
        style={gradientVars(colorOf(item))}
      >
        <button
          type="button"
          className="strip-button"
          title={words?.hint}
          onClick={() => r && open({ reminder: r })}
        >
          <span className="strip-time">
            {time.time}
            {time.marker ? <small>{time.marker}</small> : null}
          </span>
          <span className="strip-bubble">
            {look === 'done' ? (
              <Check size={20} aria-hidden="true" />
            ) : look === 'skipped' ? (
              <X size={20} aria-hidden="true" />
            ) : (
              <CategoryIcon name={item.icon || categoryById(item.categoryId)?.icon} art size={30} />
            )}
          </span>
          <span className="strip-title" dir="auto">{item.title}</span>
          <span className="strip-foot">
            {isNext ? (
              'Next'
            ) : interval ? (
              <>
                <Repeat size={12} aria-hidden="true" />
                {item.doneCount}/{item.totalCount}
                <span className="visually-hidden">{` done, repeats every ${item.intervalMinutes ?? 60} minutes`}</span>
              </>
            ) : look === 'live' ? (
              'On screen'
            ) : (
              (words?.label ?? '')
            )}
          </span>
        </button>
      </div>
    );
  };
  // The columns not drawn take their room as one empty stretch each; with the
  // row's gap after it, a stretch of n columns is n steps wide.
  const gap = (n: number, key: string) =>
    n > 0 ? <div key={key} className="strip-gap" aria-hidden="true" style={{ width: n * STEP - (STEP - COLUMN) }} /> : null;
  const drawn: ReactNode[] = [];
  let drawnTo = 0;
  drawnRanges(count, view.left, view.width, STEP, OVERSCAN, focused).forEach(([from, to], k) => {
    drawn.push(gap(from - drawnTo, `gap-${k}`));
    for (let i = from; i < to; i++) drawn.push(column(agenda[i], i));
    drawnTo = to;
  });
  drawn.push(gap(count - drawnTo, 'gap-end'));

  return (
    <div className={`strip-wrap${edges.start ? ' fade-start' : ''}${edges.end ? ' fade-end' : ''}`}>
      <div
        ref={ref}
        className={dragging ? 'strip is-dragging' : 'strip'}
        onScroll={measure}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        onClickCapture={onClickCapture}
      >
        <div className="strip-items" role="list" aria-label="Your day" onFocus={onFocus} onBlur={onBlur}>
          {drawn}
        </div>
        <button type="button" className="strip-col strip-add" aria-label="Add reminder" onClick={() => open()}>
          <Plus size={22} aria-hidden="true" />
        </button>
      </div>
      {edges.start ? (
        <button type="button" className="strip-arrow strip-arrow-start" aria-label="Show earlier reminders" onClick={() => scrollBy(-1)}>
          <ChevronLeft size={18} aria-hidden="true" />
        </button>
      ) : null}
      {edges.end ? (
        <button type="button" className="strip-arrow strip-arrow-end" aria-label="Show later reminders" onClick={() => scrollBy(1)}>
          <ChevronRight size={18} aria-hidden="true" />
        </button>
      ) : null}
    </div>
  );
}
