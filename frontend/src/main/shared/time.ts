// The clock and motion preferences the screens share.
import { useEffect, useState } from 'react';
import { prefersReducedMotion } from '../../vocabulary/theme';

/**
 * Calls `tick` every `period` milliseconds while the page can be seen, and
 * once more when it comes back into view. A hidden main window (started into
 * the tray, or behind its close) keeps its page loaded all day: its clocks
 * and polls rest meanwhile instead of waking the web process for nobody.
 * Returns the cleanup.
 */
export function everyWhileVisible(period: number, tick: () => void): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  const stop = () => {
    if (timer !== undefined) clearInterval(timer);
    timer = undefined;
  };
  const start = () => {
    if (timer === undefined) timer = setInterval(tick, period);
  };
  const onChange = () => {
    if (document.visibilityState === 'hidden') {
      stop();
    } else {
      start();
      tick();
    }
  };
  if (document.visibilityState !== 'hidden') start();
  document.addEventListener('visibilitychange', onChange);
  return () => {
    stop();
    document.removeEventListener('visibilitychange', onChange);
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
