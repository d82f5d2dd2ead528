// The clock and motion preferences the screens share.
import { useEffect, useState } from 'react';
import { prefersReducedMotion } from '../../vocabulary/theme';

// Every periodic job of the page runs on the wall-clock multiples of its
// period (a 5 s poll at :00, :05, ...; a 30 s clock at :00 and :30; the
// minute's reload at :00), from one timer: jobs that fall due together
// share a single wake of the web process instead of each keeping its own
// phase, and a clock that shows minutes turns exactly at the minute.
interface Job {
  period: number;
  tick: () => void;
  next: number;
}

// A timer may fire a hair before the wall clock reads its moment.
const SLACK_MS = 25;
const jobs = new Set<Job>();
let timer: ReturnType<typeof setTimeout> | undefined;
let timerAt = Infinity;

const visible = () => document.visibilityState !== 'hidden';
const nextSlot = (period: number, now: number) => (Math.floor((now + SLACK_MS) / period) + 1) * period;

function arm() {
  if (timer !== undefined) clearTimeout(timer);
  timer = undefined;
  timerAt = Infinity;
  if (jobs.size === 0 || !visible()) return;
  for (const job of jobs) timerAt = Math.min(timerAt, job.next);
  timer = setTimeout(fire, Math.max(0, timerAt - Date.now()));
}

function run(list: Job[]) {
  for (const job of list) {
    // One job's stop may end another that was due with it.
    if (!jobs.has(job)) continue;
    try {
      job.tick();
    } catch (err) {
      queueMicrotask(() => {
        throw err;
      });
    }
  }
}

function fire() {
  timer = undefined;
  const now = Date.now();
  const due: Job[] = [];
  for (const job of jobs) {
    const left = job.next - now;
    // Further off than a whole period: the clock was set back meanwhile,
    // and the job is as due as the timer says.
    if (left <= SLACK_MS || left > job.period) {
      job.next = nextSlot(job.period, now);
      due.push(job);
    }
  }
  arm();
  run(due);
}

function onVisibility() {
  if (!visible()) {
    arm();
    return;
  }
  const now = Date.now();
  for (const job of jobs) job.next = nextSlot(job.period, now);
  arm();
  run([...jobs]);
}

/**
 * Calls `tick` on every wall-clock multiple of `period` milliseconds while
 * the page can be seen, and once more when it comes back into view. A
 * hidden main window (started into the tray, or behind its close) keeps its
 * page loaded all day: its clocks and polls rest meanwhile instead of waking
 * the web process for nobody. Returns the cleanup.
 */
export function everyWhileVisible(period: number, tick: () => void): () => void {
  const job: Job = { period, tick, next: nextSlot(period, Date.now()) };
  if (jobs.size === 0) document.addEventListener('visibilitychange', onVisibility);
  jobs.add(job);
  if (job.next < timerAt || timer === undefined) arm();
  return () => {
    if (!jobs.delete(job)) return;
    if (jobs.size === 0) document.removeEventListener('visibilitychange', onVisibility);
    // The timer stays when a later job remains due at its moment.
    if (jobs.size === 0 || job.next <= timerAt) arm();
  };
}

/**
 * The current time in milliseconds, refreshed every period while the page
 * can be seen. With `until` (milliseconds), it stops refreshing once that
 * moment has passed: a window left open all day should not wake up for a
 * clock nothing needs.
 */
export function useNow(period = 1000, until?: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (until !== undefined && Date.now() >= until) return;
    const stop = everyWhileVisible(period, () => {
      const t = Date.now();
      setNow(t);
      if (until !== undefined && t >= until) stop();
    });
    return stop;
  }, [period, until]);
  return now;
}

/** Whether the user asked for less motion; animations are skipped then. */
export const reducedMotion = prefersReducedMotion;
