// The clock and motion preferences the screens share.
import { useEffect, useState } from 'react';
import { prefersReducedMotion } from '../../vocabulary/theme';

/** The current time in milliseconds, refreshed every period. */
export function useNow(period = 1000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), period);
    return () => clearInterval(timer);
  }, [period]);
  return now;
}

/** Whether the user asked for less motion; animations are skipped then. */
export const reducedMotion = prefersReducedMotion;
