// One open tour: finds each step's element, rings it and places the card.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { prefersReducedMotion } from '../../vocabulary/theme';
import { keepTabInside } from '../shared/Modal';
import { isTab } from '../shared/focus';
import type { Route } from '../frame/nav';
import { placeCard, widen, type Box, type Placement } from './placement';
import { tourSteps } from './steps';

/** Frames after which any found box is taken, and after which the search ends. */
export const SETTLE_FRAME = 70;
export const GIVE_UP_FRAME = 140;
const DEFAULT_CARD_HEIGHT = 240;

export interface TourViewProps {
  go: (route: Route) => void;
  onClose: () => void;
}

/** The element's box without the entry movement of the screen it sits in. */
function boxOf(el: Element): Box {
  const r = el.getBoundingClientRect();
  let dy = 0;
  const screen = el.closest('.screen');
  if (screen) {
    const t = getComputedStyle(screen).transform;
    if (t && t !== 'none') {
      const m = new DOMMatrixReadOnly(t);
      dy = m.m42;
    }
  }
  return widen({ left: r.left, top: r.top - dy, width: r.width, height: r.height });
}

/**
 * Scrolls the element's scrolling area the least that puts its ring wholly
 * inside, measured without the entry movement (which ends a few frames on).
 */
function bringIntoView(el: Element): void {
  const box = boxOf(el);
  for (let area = el.parentElement; area; area = area.parentElement) {
    const overflow = getComputedStyle(area).overflowY;
    if (area.scrollHeight <= area.clientHeight || (overflow !== 'auto' && overflow !== 'scroll')) continue;
    const top = area.getBoundingClientRect().top + area.clientTop;
    const bottom = top + area.clientHeight;
    let by = 0;
    if (box.top < top) by = box.top - top;
    else if (box.top + box.height > bottom) by = Math.min(box.top + box.height - bottom, box.top - top);
    if (by !== 0) area.scrollBy({ top: by, behavior: 'instant' });
    return;
  }
}

const sameBox = (a: Box, b: Box) =>
  a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;

/**
 * The shade around the ring, as four bands, so that it covers the whole
 * window whatever the ring's size and corners.
 */
function Veil({ ring, win, shown }: { ring: Box; win: { width: number; height: number }; shown: boolean }) {
  const right = ring.left + ring.width;
  const bottom = ring.top + ring.height;
  const bands: CSSProperties[] = [
    { left: 0, top: 0, width: win.width, height: Math.max(0, ring.top) },
    { left: 0, top: bottom, width: win.width, height: Math.max(0, win.height - bottom) },
    { left: 0, top: ring.top, width: Math.max(0, ring.left), height: ring.height },
    { left: right, top: ring.top, width: Math.max(0, win.width - right), height: ring.height },
  ];
  return (
    <div className={'tour-veil' + (shown ? '' : ' is-hidden')} aria-hidden="true">
      {bands.map((style, i) => (
        <div key={i} className="tour-veil-band" style={style} />
      ))}
    </div>
  );
}

export function TourView({ go, onClose }: TourViewProps) {
  const [index, setIndex] = useState(0);
  const [box, setBox] = useState<Box | null>(null);
  const [placed, setPlaced] = useState(0);
  // The step whose element was never found; its card then stands in the middle.
  const [lostStep, setLostStep] = useState<number | null>(null);
  const [cardHeight, setCardHeight] = useState(DEFAULT_CARD_HEIGHT);
  const [win, setWin] = useState({ width: window.innerWidth, height: window.innerHeight });
  const cardRef = useRef<HTMLDivElement>(null);
  const mainRef = useRef<HTMLButtonElement>(null);
  const step = tourSteps[index];
  const last = index === tourSteps.length - 1;
  const dark = document.documentElement.dataset.theme === 'dark';

  const next = () => (last ? onClose() : setIndex((i) => i + 1));
  const back = () => setIndex((i) => Math.max(0, i - 1));

  // Go to the step's screen, then look for its element frame by frame.
  useEffect(() => {
    go(step.route);
    let frame = 0;
    let seen: Box | null = null;
    let scrolled = false;
    let raf = requestAnimationFrame(function look() {
      frame += 1;
      const el = document.querySelector(step.target);
      if (el && !scrolled) {
        // The screen may be scrolled away from the element (its scroll stays
        // from the screen before): bring it into view, then take its box
        // once it stands still.
        scrolled = true;
        bringIntoView(el);
      }
      const found = el ? boxOf(el) : null;
      if (found && ((seen && sameBox(found, seen)) || frame > SETTLE_FRAME)) {
        setBox(found);
        setLostStep(null);
        setPlaced((n) => n + 1);
        return;
      }
      seen = found;
      if (frame < GIVE_UP_FRAME) raf = requestAnimationFrame(look);
      else {
        setLostStep(index);
        setPlaced((n) => n + 1);
      }
    });
    return () => cancelAnimationFrame(raf);
  }, [step, index, go, win]);

  useEffect(() => {
    const onResize = () => setWin({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  useLayoutEffect(() => {
    const h = cardRef.current?.offsetHeight;
    if (h && h !== cardHeight) setCardHeight(h);
  }, [index, cardHeight, win]);

  // A hidden card takes no focus: the main button takes it once the card shows.
  const shown = lostStep === index || box !== null;
  useEffect(() => {
    if (shown) mainRef.current?.focus();
  }, [index, shown]);

  // Keys are the tour's while it is open.
  const keys = useRef({ next, back, onClose });
  keys.current = { next, back, onClose };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const k = keys.current;
      if (isTab(e)) {
        // The page behind is inert; Tab stays on the card's buttons.
        if (cardRef.current) keepTabInside(cardRef.current, e);
        return;
      }
      if (e.key === 'Escape') k.onClose();
      else if (e.key === 'ArrowRight') k.next();
      else if (e.key === 'ArrowLeft') k.back();
      else return;
      e.preventDefault();
      e.stopPropagation();
    };
    document.addEventListener('keydown', onKey, true);
    return () => document.removeEventListener('keydown', onKey, true);
  }, []);

  const glide = placed > 1 && !prefersReducedMotion();
  let ring: Box;
  let veiled = true;
  let place: Placement | null = null;
  const lost = lostStep === index;
  const middle = { left: win.width / 2, top: win.height / 2 - 40, width: 0, height: 0 };
  if (lost) {
    // Without its element the step still shows its card, so the buttons are there to use.
    place = { ...placeCard(middle, cardHeight, win), arrow: null };
    ring = middle;
  } else if (box) {
    place = placeCard(box, cardHeight, win);
    ring = box;
  } else {
    ring = middle;
    veiled = false;
  }
  const ringStyle: CSSProperties = { left: ring.left, top: ring.top, width: ring.width, height: ring.height };
  const cardStyle: CSSProperties = place
    ? { left: place.left, top: place.top, width: place.width }
    : { visibility: 'hidden', left: 0, top: 0, width: placeCard({ left: 0, top: 0, width: 0, height: 0 }, 0, win).width };

  return (
    <div className={'tour' + (glide ? ' is-gliding' : '') + (lost ? ' is-lost' : '')}>
      <div className="tour-blocker" aria-hidden="true" />
      <Veil ring={ring} win={win} shown={veiled} />
      <div className={'tour-ring' + (veiled && !lost ? '' : ' is-hidden')} style={ringStyle} aria-hidden="true" />
      <div
        ref={cardRef}
        className={`tour-card tour-card-${dark ? 'light' : 'dark'} tour-card-${place?.side ?? 'below'}`}
        style={cardStyle}
        role="dialog"
        aria-modal="true"
        aria-label="Ivlora tour"
      >
        {place && place.arrow !== null ? (
          <span className="tour-arrow" style={{ left: place.arrow }} aria-hidden="true" />
        ) : null}
        <div className="tour-head">
          <span className="tour-count">
            Step {index + 1} of {tourSteps.length}
          </span>
          {last ? null : (
            <button type="button" className="tour-skip" aria-label="Skip the tour" onClick={onClose}>
              Skip tour
            </button>
          )}
        </div>
        <h2 className="tour-title">{step.title}</h2>
        <p className="tour-body">{step.body}</p>
        {step.tip ? <p className="tour-tip">{step.tip}</p> : null}
        <div className="tour-foot">
          <div className="tour-dots" aria-hidden="true">
            {tourSteps.map((_, i) => (
              <span key={i} className={'tour-dot' + (i <= index ? ' is-on' : '')} />
            ))}
          </div>
          <div className="tour-buttons">
            {index > 0 ? (
              <button type="button" className="tour-button" onClick={back}>
                Back
              </button>
            ) : null}
            <button ref={mainRef} type="button" className="tour-button tour-button-main" onClick={next}>
              {last ? 'Done' : 'Next'}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
