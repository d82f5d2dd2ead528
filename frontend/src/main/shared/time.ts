// The clock and motion preferences the screens share.
import { useEffect, useState } from 'react';
import { prefersReducedMotion } from '../../vocabulary/theme';

/**
 * The current time in milliseconds, refreshed every period. With `until`
 * (milliseconds), it stops refreshing once that moment has passed: a window
 * left open all day should not wake up for a clock nothing needs.
 */
export function useNow(period = 1000, until?: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (until !== undefined && Date.now() >= until) return;
    const timer = setInterval(() => {
      const t = Date.now();
      setNow(t);
      if (until !== undefined && t >= until) clearInterval(timer);
    }, period);
    return () => clearInterval(timer);
  }, [period, until]);
  return now;
}

/** Whether the user asked for less motion; animations are skipped then. */
export const reducedMotion = prefersReducedMotion;
