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
});
