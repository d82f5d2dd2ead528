// Kept apart from the other formatters: the timer widget needs only this one
// and should not load the card bundle for it.

/** Milliseconds as "MM:SS", rounded up to the next whole second; minutes do not wrap. */
export function formatCountdown(ms: number): string {
  const s = Math.max(0, Math.ceil(ms / 1000));
  const pad = (n: number) => String(n).padStart(2, '0');
  return pad(Math.floor(s / 60)) + ':' + pad(s % 60);
}
