// The day's reminders in one row that scrolls sideways: by wheel, by the
// arrow buttons, or by dragging with the mouse.
import { Check, ChevronLeft, ChevronRight, Plus, Repeat, X } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type PointerEvent } from 'react';
import type { AgendaItem } from '../../lib/types';
import { formatTime } from '../../vocabulary/format';
import { CategoryIcon } from '../../vocabulary/icons';
import { useEditorOpener } from '../frame/editor';
import { useStore } from '../frame/store';
import { GradientBox } from '../shared/controls';
import { isFinished, statusWords } from '../shared/status';
import { lookOf, splitMeridiem, stripStartIndex } from './logic';

const STEP = 108;
const DRAG_THRESHOLD = 5;
const EDGE = 2;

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

  const measure = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    setEdges({ start: el.scrollLeft > EDGE, end: el.scrollWidth - el.clientWidth - el.scrollLeft > EDGE });
  }, []);

  const firstOpen = agenda.findIndex((i) => !isFinished(i.status));
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const target = el.children[stripStartIndex(agenda)] as HTMLElement | undefined;
    el.scrollLeft = target ? Math.max(0, target.offsetLeft - el.offsetLeft - 8) : 0;
    measure();
    // Only a change in the number of items moves the strip.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [agenda.length, measure]);

  useEffect(() => {
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [measure]);

  const scrollBy = (dir: number) => ref.current?.scrollBy({ left: dir * 3 * STEP, behavior: 'smooth' });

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
        {agenda.map((item, i) => {
          const look = lookOf(item.status);
          const words = statusWords[item.status];
          const r = byId.get(item.reminderId);
          const interval = item.kind === 'interval';
          const when = interval ? item.nextAt : item.at;
          const time =
            interval && item.status !== 'upcoming' && item.nextAt == null ? { time: '–', marker: '' } : splitMeridiem(formatTime(when ?? item.at));
          const isNext = i === firstOpen && nextId != null && item.reminderId === nextId;
          return (
            <GradientBox
              key={`${item.reminderId}-${item.at}-${item.kind}`}
              as="div"
              gradientId={colorOf(item)}
              className={`strip-col look-${look}`}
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
            </GradientBox>
          );
        })}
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
