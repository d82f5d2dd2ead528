// Whether two values read from JSON hold the same data, compared in place:
// a poll or a reload that brings what is already shown keeps the shown
// value, so nothing draws again, and the comparison itself builds nothing
// for the collector to sweep up afterwards.
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameJson(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  let keys = 0;
  for (const key in x) {
    if (!Object.hasOwn(y, key) || !sameJson(x[key], y[key])) return false;
    keys++;
  }
  for (const key in y) if (Object.hasOwn(y, key)) keys--;
  return keys === 0;
}

/** `next`, or `prev` when it holds the same data. */
export const keepSame = <T>(prev: T, next: T): T => (sameJson(prev, next) ? prev : next);
