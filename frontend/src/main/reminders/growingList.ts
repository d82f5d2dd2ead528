// The Reminders screen's list of tiles, drawn a screenful at a time.
import { useEffect, useState, type RefObject } from 'react';
import type { Reminder } from '../../lib/types';
import type { ListGroup } from './logic';

/** Each group's reminders within the limit, so a render walks only the tiles it draws. */
export function tilesWithin(groups: readonly ListGroup[], limit: number): Reminder[][] {
  const out: Reminder[][] = [];
  let left = limit;
  for (const g of groups) {
    const take = g.reminders.slice(0, Math.max(0, left));
    left -= take.length;
    out.push(take);
  }
  return out;
}

const FIRST_TILES = 16;
const MORE_TILES = 40;

/**
 * How many tiles to draw: a screenful at first, and more whenever the end of
 * the list comes near the view (without an observer, on the next frames).
 * A new search or type starts again from a screenful, so a keystroke never
 * builds or tears down more tiles than are near the view.
 */
export function useGrowingLimit(total: number, resetKey: string, sentinel: RefObject<HTMLElement | null>): number {
  const [state, setState] = useState({ key: resetKey, limit: FIRST_TILES });
  if (state.key !== resetKey) setState({ key: resetKey, limit: FIRST_TILES });
  const limit = state.key === resetKey ? state.limit : FIRST_TILES;
  useEffect(() => {
    if (limit >= total) return;
    const grow = () => setState((s) => ({ ...s, limit: s.limit + MORE_TILES }));
    const el = sentinel.current;
    if (!el || typeof IntersectionObserver === 'undefined') {
      const id = setTimeout(grow, 16);
      return () => clearTimeout(id);
    }
    const io = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && grow(), { rootMargin: '600px' });
    io.observe(el);
    return () => io.disconnect();
  }, [limit, total, sentinel]);
  return limit;
}
