import { describe, expect, it } from 'vitest';
import { cardWidth, placeCard, widen } from '../src/main/tour/placement';

const win = { width: 1000, height: 700 };

describe('tour card placement', () => {
  it('a target in the top bar puts the card below it, with an arrow at its centre', () => {
    const target = widen({ left: 460, top: 10, width: 80, height: 32 });
    const p = placeCard(target, 240, win);
    expect(p).toMatchObject({ side: 'below', top: 10 + 32 + 8 + 16, width: 360 });
    expect(p.left).toBe(500 - 180);
    expect(p.arrow).toBe(180);
  });

  it('a target at the bottom puts the card above it', () => {
    const p = placeCard(widen({ left: 300, top: 600, width: 100, height: 40 }), 200, win);
    expect(p.side).toBe('above');
    expect(p.top).toBe(600 - 8 - 16 - 200);
  });

  it('a target in the right edge keeps the card 16 px inside and the arrow 28 px from its end', () => {
    const p = placeCard(widen({ left: 950, top: 10, width: 40, height: 30 }), 240, win);
    expect(p.side).toBe('below');
    expect(p.left).toBe(1000 - 16 - 360);
    expect(p.arrow).toBe(360 - 28);
  });

  it('a tall target leaves the card beside it, without an arrow', () => {
    const p = placeCard(widen({ left: 40, top: 40, width: 300, height: 620 }), 240, win);
    expect(p.side).toBe('right');
    expect(p.left).toBe(40 + 300 + 8 + 16);
    expect(p.arrow).toBeNull();
  });

  it('a target too big to avoid gets the card where it overlaps least, without an arrow', () => {
    const p = placeCard(widen({ left: 20, top: 20, width: 960, height: 600 }), 240, win);
    expect(p.arrow).toBeNull();
    expect(p.top).toBe(700 - 16 - 240);
    expect(p.side).toBe('below');
  });

  it.each([[300, 268], [1000, 360], [392, 360], [391, 359]])('a window %i wide gets a card %i wide', (w, cw) => {
    expect(cardWidth(w)).toBe(cw);
    expect(placeCard(widen({ left: 10, top: 10, width: 20, height: 20 }), 100, { width: w, height: 600 }).width).toBe(cw);
  });

  it('at the minimum window size every side stays on screen', () => {
    // The main window's smallest size.
    const small = { width: 880, height: 600 };
    for (const box of [
      { left: 0, top: 0, width: 30, height: 30 },
      { left: 850, top: 570, width: 30, height: 30 },
      { left: 0, top: 570, width: 880, height: 30 },
      { left: 300, top: 200, width: 100, height: 100 },
      { left: 840, top: 10, width: 34, height: 34 },
    ]) {
      const p = placeCard(widen(box), 260, small);
      expect(p.left).toBeGreaterThanOrEqual(16);
      expect(p.top).toBeGreaterThanOrEqual(16);
      expect(p.left + p.width).toBeLessThanOrEqual(small.width - 16);
      expect(p.top + 260).toBeLessThanOrEqual(small.height - 16);
    }
  });
});
