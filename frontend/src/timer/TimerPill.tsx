// The floating focus-timer widget: countdown, progress ring and controls.
// The timer itself runs in the back end; this page only reads and steers it.
import { useCallback, useLayoutEffect, useMemo, useRef, type MouseEvent } from 'react';
import { Square } from 'lucide-react';
import { eventNames, ipcCommands, startDragging } from '../lib/bridge';
import { formatCountdown } from '../lib/countdown';
import { gradientVars } from '../lib/gradients';
import { artIconUrl } from '../lib/pictures';
import type { FocusState } from '../lib/types';
import { useBackendValue } from '../lib/useBackendValue';
import { PauseIcon, PlayIcon } from '../play/play';

// Timers may fire a little early or late; landing just past the moment the
// shown second changes keeps the display on time.
const TICK_SLACK_MS = 10;

/** Milliseconds until the countdown shows its next second, or none once it reads 00:00. */
export function nextTickDelay(remaining: number): number | null {
  if (remaining <= 0) return null;
  return ((Math.ceil(remaining) - 1) % 1000) + 1 + TICK_SLACK_MS;
}
export const RING_RADIUS = 13.5;
const RING_GLIDE_MS = 400;
export const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;

const commands = {
  focus_get: ipcCommands.focusGet,
  focus_pause: ipcCommands.focusPause,
  focus_resume: ipcCommands.focusResume,
  focus_reset: ipcCommands.focusReset,
};
type Command = keyof typeof commands;

export function remainingMs(state: FocusState, now: number): number {
  return state.running && state.endsAt != null ? state.endsAt - now : state.remainingMs;
}

// The arc's end moves by a few hundredths of a pixel per tick in a long
// phase. Snapping it to whole pixels keeps the look and lets the page
// paint only when the arc really moves, instead of animating all the time.
const RING_STEP_PX = 1;

export function ringOffset(progress: number): number {
  if (progress <= 0) return RING_CIRCUMFERENCE;
  if (progress >= 1) return 0;
  const offset = Math.round((RING_CIRCUMFERENCE * (1 - progress)) / RING_STEP_PX) * RING_STEP_PX;
  return Math.min(offset, RING_CIRCUMFERENCE);
}

function phaseLabel(phase: FocusState['phase']): string {
  if (phase === 'focus') return 'Focus';
  if (phase === 'long_break') return 'Long break';
  return 'Break';
}

function GripIcon() {
  return (
    <svg className="timer-grip" width="16" height="28" viewBox="0 0 16 28" aria-hidden="true">
      {[5, 11].map((x) =>
        [8, 14, 20].map((y) => <circle key={`${x}-${y}`} cx={x} cy={y} r="1.6" />),
      )}
    </svg>
  );
}

function onPillMouseDown(e: MouseEvent<HTMLDivElement>) {
  if (e.button !== 0) return;
  if ((e.target as Element).closest('button')) return;
  startDragging().catch(() => {});
}

// What stays the same from one second to the next is built once per change
// of phase or of running, so that the redraw each second only compares the
// ring's arc and the countdown: the page runs without a compiler, and going
// over the whole pill each second was most of its script time.
const GRIP = <GripIcon />;
const RING_TRACK = <circle className="timer-ring-track" cx="16" cy="16" r={RING_RADIUS} />;

function Controls({ running, call }: { running: boolean; call: (command: Command) => void }) {
  const control = running
    ? { name: 'Pause', command: 'focus_pause' as const, icon: <PauseIcon /> }
    : { name: 'Resume', command: 'focus_resume' as const, icon: <PlayIcon /> };
  return (
    <>
      <button
        type="button"
        className="timer-btn timer-control"
        aria-label={control.name}
        title={control.name}
        onClick={() => call(control.command)}
      >
        {control.icon}
      </button>
      <button
        type="button"
        className="timer-btn timer-stop"
        aria-label="Stop session"
        title="Stop"
        onClick={() => call('focus_reset')}
      >
        <Square size={12} strokeWidth={2.6} aria-hidden="true" />
      </button>
    </>
  );
}

// The countdown and the arc change every second and nothing else does:
// they are written into the page directly, without a render. The page runs
// without a compiler, and each render (twice over, with the scheduler's own
// wake) was a large part of the widget's cost all through a focus phase.
// React builds what changes with the state and leaves these two alone: the
// countdown's element has no children of React's and the arc no offset.
function createTicker(time: HTMLElement, arc: SVGCircleElement) {
  let shownText: string | null = null;
  let shownOffset: number | null = null;
  return {
    time,
    arc,
    draw(state: FocusState, now: number) {
      const remaining = remainingMs(state, now);
      const text = formatCountdown(remaining);
      if (text !== shownText) {
        // A new text node rather than the old one changed in place: WebKit
        // answers an in-place change with a run of display refreshes
        // instead of one redraw.
        time.replaceChildren(document.createTextNode(text));
        shownText = text;
      }
      const offset = ringOffset(1 - Math.max(0, remaining) / Math.max(1, state.durationMs));
      if (offset !== shownOffset) {
        arc.setAttribute('stroke-dashoffset', String(offset));
        const from = shownOffset;
        shownOffset = offset;
        // The arc glides to a new end over 0.4 s when it jumps (a new
        // phase); the countdown's own one-pixel steps are not animated:
        // each glide costs some 24 redraws, for a move too small to see.
        if (from !== null && Math.abs(from - offset) > RING_STEP_PX) glide(arc, from, offset);
      }
      return remaining;
    },
  };
}

function glide(arc: SVGCircleElement, from: number, to: number) {
  if (typeof arc.animate !== 'function') return;
  if (window.matchMedia?.('(prefers-reduced-motion: reduce)').matches) return;
  arc.animate([{ strokeDashoffset: `${from}px` }, { strokeDashoffset: `${to}px` }], {
    duration: RING_GLIDE_MS,
    easing: 'linear',
  });
}

export function TimerPill() {
  // Every command answers the whole state; a slow answer never overwrites a
  // newer one.
  const { value: state, read } = useBackendValue(ipcCommands.focusGet, [eventNames.focusChanged]);
  const call = useCallback((command: Command) => void read(commands[command]), [read]);

  const shown = state !== null && state.phase !== 'idle';
  const timeRef = useRef<HTMLSpanElement>(null);
  const arcRef = useRef<SVGCircleElement>(null);
  // One ticker per drawn pill: a pill drawn afresh after an idle spell
  // starts its arc where the state puts it, without a glide.
  const ticker = useRef<ReturnType<typeof createTicker> | null>(null);

  // Each state is drawn against the present moment at once; then, only
  // while a phase runs, again each time the countdown's second changes:
  // the page stays loaded all day, and every redraw wakes the whole
  // rendering pipeline, so it must not wake while nothing it shows moves.
  useLayoutEffect(() => {
    const time = timeRef.current;
    const arc = arcRef.current;
    if (!state || !time || !arc) {
      ticker.current = null;
      return;
    }
    const kept = ticker.current;
    const t = kept && kept.time === time && kept.arc === arc ? kept : createTicker(time, arc);
    ticker.current = t;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const tick = () => {
      const delay = nextTickDelay(t.draw(state, Date.now()));
      if (delay != null && state.running && state.endsAt != null) timer = setTimeout(tick, delay);
    };
    tick();
    return () => clearTimeout(timer);
  }, [state]);

  const focus = state?.phase === 'focus';
  const label = state ? phaseLabel(state.phase) : '';
  const running = !!state?.running;
  const pillStyle = useMemo(() => gradientVars(focus ? 'lilac' : 'mint'), [focus]);
  const heading = useMemo(() => <h1 className="visually-hidden">{label + ' timer'}</h1>, [label]);
  const picture = useMemo(() => {
    const url = artIconUrl(focus ? 'target' : 'coffee');
    return url ? <img src={url} width={20} height={20} alt="" draggable={false} /> : null;
  }, [focus]);
  const status = useMemo(
    () => <span className="timer-label">{running ? label : 'Paused'}</span>,
    [running, label],
  );
  const controls = useMemo(() => <Controls running={running} call={call} />, [running, call]);

  if (!state || !shown) return null;

  return (
    <div
      className={focus ? 'timer-pill is-focus' : 'timer-pill is-break'}
      style={pillStyle}
      role="group"
      aria-label="Focus timer"
      title="Drag to move"
      onMouseDown={onPillMouseDown}
    >
      {heading}
      {GRIP}
      <div className="timer-ring" aria-hidden="true">
        <svg width="32" height="32" viewBox="0 0 32 32">
          {RING_TRACK}
          <circle
            ref={arcRef}
            className="timer-ring-arc"
            cx="16"
            cy="16"
            r={RING_RADIUS}
            strokeDasharray={RING_CIRCUMFERENCE}
            transform="rotate(-90 16 16)"
          />
        </svg>
        {picture}
      </div>
      <div className="timer-text" aria-live="off">
        <span className="timer-time">
          <span ref={timeRef} />
        </span>
        {status}
      </div>
      {controls}
    </div>
  );
}
