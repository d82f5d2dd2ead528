// Where the tour's card goes beside the ringed element, kept on screen.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export type Side = 'below' | 'above' | 'right' | 'left';

export interface Placement {
  side: Side;
  left: number;
  top: number;
  width: number;
  /** Where the arrow points, from the card's left edge; null for none. */
  arrow: number | null;
}

export const RING_PAD = 8;
export const CARD_WIDTH = 360;
export const GAP = 16;
export const EDGE = 16;
const ARROW_INSET = 28;

export function widen(box: Box, by: number = RING_PAD): Box {
  return { left: box.left - by, top: box.top - by, width: box.width + 2 * by, height: box.height + 2 * by };
}

export function cardWidth(windowWidth: number): number {
  return Math.max(0, Math.min(CARD_WIDTH, windowWidth - 2 * EDGE));
}

function clamp(v: number, lo: number, hi: number): number {
  return Math.max(lo, Math.min(v, Math.max(lo, hi)));
}

function overlap(a: Box, b: Box): number {
  const w = Math.min(a.left + a.width, b.left + b.width) - Math.max(a.left, b.left);
  const h = Math.min(a.top + a.height, b.top + b.height) - Math.max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

/** Tries below, above, right and left; the least overlap with the target wins, sides pay 1 extra. */
export function placeCard(target: Box, cardHeight: number, win: { width: number; height: number }): Placement {
  const width = cardWidth(win.width);
  const h = cardHeight;
  const cx = target.left + target.width / 2;
  const cy = target.top + target.height / 2;
  const tries: Array<{ side: Side; left: number; top: number; extra: number }> = [
    { side: 'below', left: cx - width / 2, top: target.top + target.height + GAP, extra: 0 },
    { side: 'above', left: cx - width / 2, top: target.top - GAP - h, extra: 0 },
    { side: 'right', left: target.left + target.width + GAP, top: cy - h / 2, extra: 1 },
    { side: 'left', left: target.left - GAP - width, top: cy - h / 2, extra: 1 },
  ];
  let best: (Placement & { cost: number }) | null = null;
  for (const t of tries) {
    const left = clamp(t.left, EDGE, win.width - EDGE - width);
    const top = clamp(t.top, EDGE, win.height - EDGE - h);
    const cost = overlap({ left, top, width, height: h }, target) + t.extra;
    if (!best || cost < best.cost) best = { side: t.side, left, top, width, arrow: null, cost };
  }
  const { cost, ...place } = best!;
  if ((place.side === 'below' || place.side === 'above') && cost <= 1) {
    place.arrow = clamp(cx - place.left, ARROW_INSET, width - ARROW_INSET);
  }
  return place;
}
