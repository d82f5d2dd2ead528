// What the Focus screen derives from the back end's timer and the settings.
import type { FocusPhase, FocusState, Settings, StatsReply } from '../../lib/types';

export type ChosenPhase = Exclude<FocusPhase, 'idle'>;
export type Tone = 'focus' | 'break';

export const phaseTexts: Readonly<Record<ChosenPhase, { label: string; tone: Tone; line: string }>> = {
  focus: { label: 'Focus', tone: 'focus', line: 'One thing at a time.' },
  short_break: { label: 'Short break', tone: 'break', line: 'Stand up, stretch, breathe.' },
  long_break: { label: 'Long break', tone: 'break', line: 'Step away properly. You earned it.' },
};

export const MIN_MINUTES = 1;
export const MAX_MINUTES = 240;

type Lengths = Pick<Settings, 'focusMinutes' | 'shortBreakMinutes' | 'longBreakMinutes'>;

export function plannedMinutes(phase: ChosenPhase, settings: Lengths): number {
  if (phase === 'short_break') return settings.shortBreakMinutes;
  if (phase === 'long_break') return settings.longBreakMinutes;
  return settings.focusMinutes;
}

/**
 * The custom-minutes field's number, rounded and brought into 1..240, or
 * undefined when the field is empty, zero or not a number. The back end
 * clamps too, but the ring must never promise 999:00 or a negative length.
 */
export function customMinutes(text: string): number | undefined {
  if (text.trim() === '') return undefined;
  const n = Math.round(Number(text));
  if (!Number.isFinite(n) || n === 0) return undefined;
  return Math.min(MAX_MINUTES, Math.max(MIN_MINUTES, n));
}

/** The phase a new start uses: the back end's next phase, "focus" when it names none. */
export function nextChoice(state: FocusState): ChosenPhase {
  return state.nextPhase === 'idle' ? 'focus' : state.nextPhase;
}

export function shownPhase(state: FocusState, chosen: ChosenPhase): ChosenPhase {
  return state.phase === 'idle' ? chosen : state.phase;
}

export function remainingMs(
  state: FocusState,
  chosen: ChosenPhase,
  fieldText: string,
  settings: Lengths,
  now: number,
): number {
  if (state.running && state.endsAt !== null) return Math.max(0, state.endsAt - now);
  if (state.phase === 'idle') {
    return (customMinutes(fieldText) ?? plannedMinutes(chosen, settings)) * 60000;
  }
  return state.remainingMs;
}

export function progressOf(state: FocusState, remaining: number): number {
  if (state.phase === 'idle') return 0;
  return 1 - remaining / Math.max(1, state.durationMs);
}

export interface Cycle {
  n: number;
  done: number;
  /** The dot drawn as a ring, or -1 when none is. */
  current: number;
  text: string;
}

export function cycleOf(state: FocusState, longBreakEvery: number): Cycle {
  const n = Math.max(1, Math.round(longBreakEvery));
  const done = ((state.completedInCycle % n) + n) % n;
  const inFocus = state.phase === 'focus';
  const text =
    done === 0 && !inFocus
      ? `Long break after ${n} focus sessions`
      : `${done} of ${n} focus sessions done · then a long break`;
  return { n, done, current: inFocus ? done : -1, text };
}

export interface FocusTotals {
  todaySessions: number;
  todayMinutes: number;
  weekMinutes: number;
}

/** Today is the last day of the statistics; missing statistics count as nothing. */
export function focusTotals(stats: StatsReply | null): FocusTotals {
  const today = stats?.days.length ? stats.days[stats.days.length - 1] : undefined;
  return {
    todaySessions: today?.focusSessions ?? 0,
    todayMinutes: today?.focusMinutes ?? 0,
    weekMinutes: stats?.weekFocusMinutes ?? 0,
  };
}

/** One sentence per line: a break after each full stop followed by white space. */
export function sentences(line: string): string[] {
  return line.split(/(?<=\.)\s+/).filter((s) => s !== '');
}

export function headline(state: FocusState, tone: Tone): string {
  if (state.phase === 'idle') return 'Ready when you are';
  if (!state.running) return 'Paused for now';
  return tone === 'focus' ? "You're in the zone" : 'Enjoy the break';
}

export function focusArtName(state: FocusState): string {
  if (state.phase === 'idle') return 'focus-ready';
  if (!state.running) return 'focus-paused';
  if (state.phase === 'long_break') return 'focus-long-break';
  if (state.phase === 'short_break') return 'focus-short-break';
  return 'focus-running';
}

/**
 * A length typed into a settings field: the rounded number when it lies in
 * the bounds and differs from the stored value, else undefined (the field
 * then shows the stored value again).
 */
export function lengthChange(text: string, current: number, min: number, max: number): number | undefined {
  if (text.trim() === '') return undefined;
  const n = Math.round(Number(text));
  if (!Number.isFinite(n) || n < min || n > max || n === current) return undefined;
  return n;
}
