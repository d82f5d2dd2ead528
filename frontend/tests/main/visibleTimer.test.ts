import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { everyWhileVisible } from '../../src/main/shared/time';

let state: DocumentVisibilityState = 'visible';

function setVisibility(next: DocumentVisibilityState) {
  state = next;
  document.dispatchEvent(new Event('visibilitychange'));
}

describe('periodic work while the window can be seen', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    // Half way through a second: the clock the tests start from must not lie
    // within the slack before a period's end, where a tick moves to the next.
    vi.setSystemTime(new Date('2026-12-16T10:00:00.500'));
    state = 'visible';
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => state);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('ticks each period while visible, rests while hidden, and ticks at once on return', () => {
    const tick = vi.fn();
    const stop = everyWhileVisible(1000, tick);
    vi.advanceTimersByTime(3000);
    expect(tick).toHaveBeenCalledTimes(3);

    setVisibility('hidden');
    vi.advanceTimersByTime(60_000);
    expect(tick).toHaveBeenCalledTimes(3);

    setVisibility('visible');
    expect(tick).toHaveBeenCalledTimes(4);
    vi.advanceTimersByTime(1000);
    expect(tick).toHaveBeenCalledTimes(5);

    stop();
    vi.advanceTimersByTime(10_000);
    setVisibility('visible');
    expect(tick).toHaveBeenCalledTimes(5);
  });

  it('starts resting when the page is hidden from the beginning', () => {
    state = 'hidden';
    const tick = vi.fn();
    const stop = everyWhileVisible(1000, tick);
    vi.advanceTimersByTime(5000);
    expect(tick).not.toHaveBeenCalled();
    setVisibility('visible');
    expect(tick).toHaveBeenCalledTimes(1);
    stop();
  });

  it('runs jobs on the clock\'s multiples of their periods, so jobs due together share one timer', () => {
    vi.setSystemTime(new Date('2026-12-16T10:00:03'));
    const seen: string[] = [];
    const at = (name: string) => () => seen.push(`${name} ${new Date().toTimeString().slice(0, 8)}`);
    const stops = [everyWhileVisible(5000, at('poll')), everyWhileVisible(30_000, at('clock')), everyWhileVisible(60_000, at('reload'))];
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(2000);
    expect(seen).toEqual(['poll 10:00:05']);
    vi.advanceTimersByTime(25_000);
    expect(seen.slice(-2)).toEqual(['poll 10:00:30', 'clock 10:00:30']);
    vi.advanceTimersByTime(30_000);
    expect(seen.slice(-3)).toEqual(['poll 10:01:00', 'clock 10:01:00', 'reload 10:01:00']);
    expect(seen).toHaveLength(15);
    expect(vi.getTimerCount()).toBe(1);
    stops.forEach((stop) => stop());
    expect(vi.getTimerCount()).toBe(0);
  });

  it('keeps the other jobs on time when one stops, or stops another that was due with it', () => {
    vi.setSystemTime(new Date('2026-12-16T10:00:00'));
    const fast = vi.fn();
    const slow = vi.fn();
    const stopFast = everyWhileVisible(1000, fast);
    const stopSlow = everyWhileVisible(2000, () => {
      slow();
      stopFast();
    });
    vi.advanceTimersByTime(1000);
    expect([fast.mock.calls.length, slow.mock.calls.length]).toEqual([1, 0]);
    // Both are due at 10:00:02; the slower one, registered later, runs after.
    vi.advanceTimersByTime(1000);
    expect([fast.mock.calls.length, slow.mock.calls.length]).toEqual([2, 1]);
    vi.advanceTimersByTime(4000);
    expect([fast.mock.calls.length, slow.mock.calls.length]).toEqual([2, 3]);
    stopSlow();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('goes on ticking when the clock is set back or forward', () => {
    vi.setSystemTime(new Date('2026-12-16T10:00:00'));
    const tick = vi.fn();
    const stop = everyWhileVisible(5000, tick);
    vi.setSystemTime(new Date('2026-12-16T09:00:00'));
    vi.advanceTimersByTime(5000);
    expect(tick).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5000);
    expect(tick).toHaveBeenCalledTimes(2);
    vi.setSystemTime(new Date('2026-12-16T11:00:00'));
    vi.advanceTimersByTime(5000);
    expect(tick).toHaveBeenCalledTimes(3);
    stop();
  });

  it('lets a failing job not stop the others', () => {
    vi.setSystemTime(new Date('2026-12-16T10:00:00'));
    const errors: unknown[] = [];
    const spy = vi.spyOn(globalThis, 'queueMicrotask').mockImplementation((fn) => {
      try {
        fn();
      } catch (e) {
        errors.push(e);
      }
    });
    const after = vi.fn();
    const stops = [
      everyWhileVisible(1000, () => {
        throw new Error('broken');
      }),
      everyWhileVisible(1000, after),
    ];
    vi.advanceTimersByTime(2000);
    expect(after).toHaveBeenCalledTimes(2);
    expect(errors.map(String)).toEqual(['Error: broken', 'Error: broken']);
    stops.forEach((stop) => stop());
    spy.mockRestore();
  });
});
