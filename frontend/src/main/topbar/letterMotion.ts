// The motion of letters: the envelope flying in, a letter growing out of it,
// and a closed letter folding and flying home to the brand mark. Every piece
// is skipped under reduced motion or where the page cannot animate.
import { prefersReducedMotion } from '../../vocabulary/theme';

export interface Point {
  x: number;
  y: number;
}

const canAnimate = (el: Element | null): el is HTMLElement =>
  el instanceof HTMLElement && typeof el.animate === 'function' && !prefersReducedMotion();

/** A point of the cubic Bézier curve p0 → p3 at t. */
export function bezier(p0: Point, p1: Point, p2: Point, p3: Point, t: number): Point {
  const u = 1 - t;
  const a = u * u * u;
  const b = 3 * u * u * t;
  const c = 3 * u * t * t;
  const d = t * t * t;
  return { x: a * p0.x + b * p1.x + c * p2.x + d * p3.x, y: a * p0.y + b * p1.y + c * p2.y + d * p3.y };
}

const centre = (r: DOMRect): Point => ({ x: r.left + r.width / 2, y: r.top + r.height / 2 });

/** The keyframes of the envelope's flight from below the window to `goal`. */
export function envelopeFlightFrames(goal: Point, width: number, height: number): Keyframe[] {
  const start = { x: 0.45 * width, y: height + 60 };
  const c1 = { x: 0.98 * width, y: 0.62 * height };
  const c2 = { x: 0.12 * width, y: 0.7 * height };
  const samples = 49;
  const at = (t: number) => bezier(start, c1, c2, goal, 1 - Math.pow(1 - t, 1.8));
  const frames: Keyframe[] = [];
  for (let i = 0; i < samples; i++) {
    const t = i / (samples - 1);
    const p = at(t);
    const next = at(Math.min(1, t + 1 / (samples - 1)));
    const tilt = Math.max(-28, Math.min(28, 0.9 * (next.x - p.x))) * (1 - t);
    const scale = 1 + 1.7 * Math.sin(Math.PI * Math.min(1, 0.9 * t + 0.1)) * (1 - t / 2);
    frames.push({
      offset: 0.86 * t,
      transform: `translate(${(p.x - goal.x).toFixed(1)}px, ${(p.y - goal.y).toFixed(1)}px) rotate(${tilt.toFixed(2)}deg) scale(${scale.toFixed(3)})`,
    });
  }
  frames.push({ offset: 0.9, transform: 'translate(0, -9px) rotate(-6deg) scale(1.15)' });
  frames.push({ offset: 0.95, transform: 'translate(0, 2px) rotate(3deg) scale(0.96)' });
  frames.push({ offset: 1, transform: 'none' });
  return frames;
}

/** Flies the envelope in; returns a function that stops the flight. */
export function envelopeFlightIn(el: HTMLElement): (() => void) | undefined {
  if (!canAnimate(el)) return undefined;
  const goal = centre(el.getBoundingClientRect());
  const frames = envelopeFlightFrames(goal, window.innerWidth, window.innerHeight);
  el.classList.add('is-flying');
  const flight = el.animate(frames, { duration: 2200, delay: 500, fill: 'backwards', easing: 'linear' });
  const land = () => el.classList.remove('is-flying');
  flight.onfinish = land;
  return () => {
    flight.cancel();
    land();
  };
}

const openDialog = () => {
  const all = document.querySelectorAll<HTMLElement>('.modal.letter');
  return all.length > 0 ? all[all.length - 1] : null;
};

/** Grows the letter out of the envelope at `from`. */
export function letterOpenMotion(from: Point): (() => void) | undefined {
  const dialog = openDialog();
  if (!canAnimate(dialog)) return undefined;
  const c = centre(dialog.getBoundingClientRect());
  const dx = from.x - c.x;
  const dy = from.y - c.y;
  const grow = dialog.animate(
    [
      { offset: 0, transform: `translate(${dx}px, ${dy}px) scale(0.07) rotate(-14deg)`, opacity: 0.4 },
      { offset: 0.55, transform: `translate(${0.28 * dx}px, ${0.55 * dy}px) scale(0.62) rotate(4deg)`, opacity: 1 },
      { offset: 0.82, transform: 'translate(0, 0) scale(1.025) rotate(-0.8deg)', opacity: 1 },
      { offset: 1, transform: 'none', opacity: 1 },
    ],
    { duration: 620, easing: 'cubic-bezier(0.25, 0.7, 0.3, 1)' },
  );
  return () => grow.cancel();
}

const smoothStep = (t: number) => 3 * t * t - 2 * t * t * t;

/** The keyframes of the small envelope flying from `start` to `goal`, relative to `start`. */
export function homeFlightFrames(start: Point, goal: Point): Keyframe[] {
  const dx = goal.x - start.x;
  const c1 = { x: start.x + 0.15 * dx, y: Math.min(start.y, goal.y) - 110 };
  const c2 = { x: start.x + 0.85 * dx, y: goal.y - 90 };
  const frames: Keyframe[] = [
    { offset: 0, transform: 'translate(0, 0) scale(1.2)', opacity: 0 },
    { offset: 0.1, transform: 'translate(0, 0) scale(3.4)', opacity: 1 },
    { offset: 0.2, transform: 'translate(0, 8px) scale(3.1, 2.7)', opacity: 1 },
  ];
  const points = 30;
  for (let i = 1; i <= points; i++) {
    const t = i / points;
    const p = bezier({ x: start.x, y: start.y + 8 }, c1, c2, goal, smoothStep(t));
    const offset = 0.2 + 0.8 * t;
    const scale = 3.1 + (0.6 - 3.1) * t;
    frames.push({
      offset,
      transform: `translate(${(p.x - start.x).toFixed(1)}px, ${(p.y - start.y).toFixed(1)}px) rotate(${(-22 * Math.sin(Math.PI * t)).toFixed(2)}deg) scale(${scale.toFixed(3)})`,
      opacity: offset <= 0.92 ? 1 : Math.max(0, (1 - offset) / 0.08),
    });
  }
  return frames;
}

const ENVELOPE_SVG =
  '<svg width="32" height="26" viewBox="0 0 32 26" aria-hidden="true"><rect x="1" y="3" width="30" height="22" rx="4" fill="#fff8ee" stroke="#d9c9ad"/><path d="M2.5 5.5 16 15.5 29.5 5.5" fill="none" stroke="#d9c9ad" stroke-width="1.4"/><circle cx="16" cy="15" r="4.6" fill="#ec5c98"/></svg>';

/** Folds the open letter, sends a small envelope to the brand mark, then runs `done`. */
export function closeLetterMotion(done: () => void): void {
  const dialog = openDialog();
  const backdrop = dialog?.parentElement ?? null;
  const brand = document.querySelector('.topbar .brand-mark');
  if (!canAnimate(dialog) || !backdrop || !(brand instanceof Element)) {
    done();
    return;
  }
  const start = centre(dialog.getBoundingClientRect());
  const goal = centre(brand.getBoundingClientRect());
  dialog.animate(
    [
      { offset: 0, transform: 'none', opacity: 1 },
      { offset: 0.4, transform: 'scale(1.03, 0.9)', opacity: 1 },
      { offset: 0.8, transform: 'scale(0.24, 0.1)', opacity: 0.9 },
      { offset: 1, transform: 'scale(0.14, 0.08)', opacity: 0 },
    ],
    { duration: 380, easing: 'cubic-bezier(0.55, 0, 0.7, 0.4)', fill: 'forwards' },
  );
  backdrop.animate([{ opacity: 1 }, { opacity: 0 }], { duration: 420, fill: 'forwards' });
  // Nothing in the folding dialog can be pressed twice.
  backdrop.style.pointerEvents = 'none';

  const flyer = document.createElement('div');
  flyer.className = 'letter-flyer';
  flyer.innerHTML = ENVELOPE_SVG;
  flyer.style.left = `${start.x - 16}px`;
  flyer.style.top = `${start.y - 13}px`;
  document.body.appendChild(flyer);
  const flight = flyer.animate(homeFlightFrames(start, goal), {
    duration: 900,
    delay: 250,
    fill: 'both',
  });
  flight.onfinish = () => {
    flyer.remove();
    const squash = (brand as HTMLElement).animate(
      [
        { transform: 'none' },
        { transform: 'scale(1.28, 0.82)' },
        { transform: 'scale(0.9, 1.14)' },
        { transform: 'scale(1.06, 0.96)' },
        { transform: 'none' },
      ],
      { duration: 460, easing: 'ease-out' },
    );
    squash.onfinish = done;
    squash.oncancel = done;
  };
  flight.oncancel = () => {
    flyer.remove();
    done();
  };
}
