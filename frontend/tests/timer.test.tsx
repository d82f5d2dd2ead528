import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { RING_CIRCUMFERENCE, TimerPill, nextTickDelay, ringOffset } from '../src/timer/TimerPill';
import type { FocusState } from '../src/lib/types';
import { eventNames, illustrationUrl } from '../src/lib/bridge';
import { installShell, type FakeShell } from './fakeShell';

const NOW = new Date(2026, 11, 17, 10, 0).getTime();
const MIN = 60_000;

function focusState(patch: Partial<FocusState> = {}): FocusState {
  return {
    phase: 'focus',
    running: true,
    endsAt: NOW + 10 * MIN,
    remainingMs: 25 * MIN,
    durationMs: 25 * MIN,
    startedAt: NOW - 15 * MIN,
    completedInCycle: 0,
    nextPhase: 'focus',
    ...patch,
  };
}

let shell: FakeShell;
let backend: FocusState;

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function mount(state: FocusState) {
  backend = state;
  const utils = render(<TimerPill />);
  await flush();
  return utils;
}

const pill = () => screen.getByRole('group', { name: 'Focus timer' });
const timeText = () => document.querySelector('.timer-time')?.textContent;
const labelText = () => document.querySelector('.timer-label')?.textContent;
const ringFraction = () => {
  const offset = Number(document.querySelector('.timer-ring-arc')!.getAttribute('stroke-dashoffset'));
  return 1 - offset / RING_CIRCUMFERENCE;
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  shell = installShell('timer');
  shell.on('focus_get', () => backend);
});

describe('TimerPill', () => {
  it('draws nothing while the timer is idle', async () => {
    const { container } = await mount(focusState({ phase: 'idle', running: false, endsAt: null }));
    expect(container.innerHTML).toBe('');
    expect(shell.commands()).toEqual(['focus_get']);
  });

  it('a running focus phase with 10 of 25 minutes left', async () => {
    await mount(focusState());
    expect(timeText()).toBe('10:00');
    expect(labelText()).toBe('Focus');
    expect(ringFraction()).toBeCloseTo(0.6);
    expect(pill().style.getPropertyValue('--c-bg')).toBe('#DDD4FF'); // lilac
    expect(pill().getAttribute('title')).toBe('Drag to move');
    expect(pill().querySelector('img')!.getAttribute('src')).toBe(illustrationUrl('icon-target'));
    expect(screen.getByRole('heading').textContent).toBe('Focus timer');
    const pause = screen.getByRole('button', { name: 'Pause' });
    expect(pause.getAttribute('title')).toBe('Pause');
    const stop = screen.getByRole('button', { name: 'Stop session' });
    expect(stop.getAttribute('title')).toBe('Stop');
  });

  it('keeps no timer running while idle or paused', async () => {
    await mount(focusState({ phase: 'idle', running: false, endsAt: null }));
    expect(vi.getTimerCount()).toBe(0);
    backend = focusState({ running: false, endsAt: null, remainingMs: 90_000 });
    shell.emit(eventNames.focusChanged, backend);
    await flush();
    expect(timeText()).toBe('01:30');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('draws a newly started phase against the present moment', async () => {
    await mount(focusState({ phase: 'idle', running: false, endsAt: null }));
    // Time passes without ticks while idle; the new phase must not show the
    // time left as seen from the last tick.
    vi.setSystemTime(NOW + 200);
    backend = focusState({ endsAt: NOW + 200 + 25 * MIN, startedAt: NOW + 200 });
    shell.emit(eventNames.focusChanged, backend);
    await flush();
    expect(timeText()).toBe('25:00');
  });

  it('moves the ring only when its end moves by a whole pixel', async () => {
    await mount(focusState());
    const offset = () => document.querySelector('.timer-ring-arc')!.getAttribute('stroke-dashoffset');
    // A 25-minute phase moves the arc's end about 0.06 px a second: over
    // 40 s it steps two or three times, never on every tick.
    const seen = [offset()];
    for (let i = 0; i < 40; i++) {
      await flush(1000);
      if (offset() !== seen[seen.length - 1]) seen.push(offset());
    }
    expect(seen.length).toBeGreaterThan(1);
    expect(seen.length).toBeLessThanOrEqual(4);
    for (const v of seen) expect(Number.isInteger(Number(v))).toBe(true);
  });

  it('glides the ring over 0.4 s on a jump, never on the countdown\'s one-pixel steps', async () => {
    const animate = vi.fn();
    const proto = SVGElement.prototype as unknown as { animate?: unknown };
    const had = proto.animate;
    proto.animate = animate;
    try {
      await mount(focusState());
      for (let i = 0; i < 40; i++) await flush(1000);
      expect(animate).not.toHaveBeenCalled();

      // Another phase: the ring jumps from 60 % to 20 % drawn.
      backend = focusState({ endsAt: NOW + 40 * 1000 + 20 * MIN, durationMs: 25 * MIN });
      act(() => shell.emit(eventNames.focusChanged, null));
      await flush();
      expect(animate).toHaveBeenCalledTimes(1);
      const [frames, timing] = animate.mock.calls[0];
      expect(timing).toEqual({ duration: 400, easing: 'linear' });
      const to = document.querySelector('.timer-ring-arc')!.getAttribute('stroke-dashoffset');
      expect(frames[1]).toEqual({ strokeDashoffset: `${to}px` });
    } finally {
      proto.animate = had;
    }
  });

  it('counts down from endsAt each second without drifting', async () => {
    await mount(focusState());
    await flush(1010);
    expect(timeText()).toBe('09:59');
    // The page was asleep and its timers did not run; the clock moved on.
    vi.setSystemTime(NOW + 5 * MIN + 300);
    await flush(1000);
    expect(timeText()).toBe('04:59');
    expect(ringFraction()).toBeCloseTo(0.8, 2);
  });

  it('redraws once a second, just after the shown second changes', async () => {
    await mount(focusState({ endsAt: NOW + 10 * MIN + 400 }));
    expect(timeText()).toBe('10:01');
    await flush(399);
    expect(timeText()).toBe('10:01');
    await flush(11);
    expect(timeText()).toBe('10:00');
    expect(vi.getTimerCount()).toBe(1);
    await flush(1000);
    expect(timeText()).toBe('09:59');
  });

  it('each second brings a new countdown text node and changes nothing else', async () => {
    // A text changed in place sets WebKit's display refreshing for a run of
    // frames, and anything else touched each second is painted again.
    await mount(focusState({ endsAt: NOW + 10 * MIN + 400 }));
    const seen: MutationRecord[] = [];
    const observer = new MutationObserver((records) => seen.push(...records));
    observer.observe(pill(), { subtree: true, childList: true, attributes: true, characterData: true });
    await flush(410);
    observer.disconnect();
    expect(timeText()).toBe('10:00');
    expect(seen.map((r) => r.type)).toEqual(['childList']);
    expect(seen[0].target.parentElement?.className).toBe('timer-time');
  });

  it('stops ticking once the countdown reads 00:00', async () => {
    await mount(focusState({ endsAt: NOW + 500 }));
    await flush(600);
    expect(timeText()).toBe('00:00');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a paused long break shows its frozen time, "Paused", Resume, on mint', async () => {
    await mount(
      focusState({ phase: 'long_break', running: false, endsAt: null, remainingMs: 7 * MIN + 30_000, durationMs: 15 * MIN }),
    );
    expect(timeText()).toBe('07:30');
    expect(labelText()).toBe('Paused');
    expect(screen.getByRole('heading').textContent).toBe('Long break timer');
    expect(screen.getByRole('button', { name: 'Resume' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Pause' })).toBeNull();
    expect(pill().style.getPropertyValue('--c-bg')).toBe('#D0F2C8'); // mint
    expect(pill().querySelector('img')!.getAttribute('src')).toBe(illustrationUrl('icon-coffee'));
    await flush(2000);
    expect(timeText()).toBe('07:30');
  });

  it('a running short break is labelled "Break"', async () => {
    await mount(focusState({ phase: 'short_break', durationMs: 5 * MIN, endsAt: NOW + 2 * MIN }));
    expect(labelText()).toBe('Break');
    expect(ringFraction()).toBeCloseTo(0.6);
  });

  it.each([
    ['endsAt in the past while running', focusState({ endsAt: NOW - 5000 }), '00:00', 1],
    ['a duration of 0', focusState({ running: false, endsAt: null, remainingMs: 0, durationMs: 0 }), '00:00', 1],
    ['running without an end uses remainingMs', focusState({ endsAt: null, remainingMs: 5 * MIN }), '05:00', 0.8],
  ])('%s', async (_name, state, time, fraction) => {
    await mount(state);
    expect(timeText()).toBe(time);
    expect(ringFraction()).toBeCloseTo(fraction);
  });

  it.each([
    ['Pause', focusState(), 'focus_pause'],
    ['Resume', focusState({ running: false, endsAt: null, remainingMs: 3 * MIN }), 'focus_resume'],
    ['Stop session', focusState(), 'focus_reset'],
  ])('%s sends %s and draws the state it answers', async (button, state, command) => {
    await mount(state);
    const answer = focusState({ running: false, endsAt: null, remainingMs: 4 * MIN });
    shell.on(command, () => answer);
    fireEvent.click(screen.getByRole('button', { name: button }));
    await flush();
    expect(shell.commands()).toEqual(['focus_get', command]);
    expect(timeText()).toBe('04:00');
    expect(labelText()).toBe('Paused');
  });

  it('stopping: the idle answer makes it draw nothing', async () => {
    const { container } = await mount(focusState());
    shell.on('focus_reset', () => focusState({ phase: 'idle', running: false, endsAt: null }));
    fireEvent.click(screen.getByRole('button', { name: 'Stop session' }));
    await flush();
    expect(container.innerHTML).toBe('');
  });

  it('a failing control leaves the drawn state as it was', async () => {
    await mount(focusState());
    shell.on('focus_pause', () => {
      throw 'The timer is not running.';
    });
    fireEvent.click(screen.getByRole('button', { name: 'Pause' }));
    await flush();
    expect(labelText()).toBe('Focus');
    expect(screen.getByRole('button', { name: 'Pause' })).toBeTruthy();
  });

  it('is listening before its first read, so a phase started right after is not missed', async () => {
    backend = focusState({ phase: 'idle', running: false, endsAt: null });
    shell.on('focus_get', () => {
      const answer = backend;
      if (answer.phase === 'idle') {
        // A phase starts (from the main window) while the first answer is on its way.
        backend = focusState();
        shell.emit(eventNames.focusChanged);
      }
      return answer;
    });
    render(<TimerPill />);
    await flush();
    expect(timeText()).toBe('10:00');
  });

  it('re-reads the state on every focus event, ignoring the payload', async () => {
    await mount(focusState({ phase: 'idle', running: false, endsAt: null }));
    backend = focusState({ phase: 'short_break', endsAt: NOW + 3 * MIN, durationMs: 5 * MIN });
    act(() => shell.emit(eventNames.focusChanged, focusState({ phase: 'long_break' })));
    await flush();
    expect(shell.commands()).toEqual(['focus_get', 'focus_get']);
    expect(labelText()).toBe('Break');
    expect(timeText()).toBe('03:00');
  });

  it('a slow answer never replaces a newer one', async () => {
    await mount(focusState());
    const reads = shell.hold('focus_get');
    act(() => shell.emit(eventNames.focusChanged));
    shell.on('focus_pause', () => focusState({ running: false, endsAt: null, remainingMs: 9 * MIN }));
    fireEvent.click(screen.getByRole('button', { name: 'Pause' }));
    await flush();
    expect(labelText()).toBe('Paused');
    reads[0].resolve(focusState());
    await flush();
    expect(labelText()).toBe('Paused');
    expect(timeText()).toBe('09:00');
  });

  it('a primary press on the pill starts dragging; buttons and other buttons of the mouse do not', async () => {
    await mount(focusState());
    fireEvent.mouseDown(pill(), { button: 0 });
    fireEvent.mouseDown(document.querySelector('.timer-time')!, { button: 0 });
    fireEvent.mouseDown(pill(), { button: 2 });
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Pause' }), { button: 0 });
    fireEvent.mouseDown(document.querySelector('.timer-stop svg')!, { button: 0 });
    expect(shell.dragStarts).toBe(2);
  });

  it('stops ticking and listening when torn down', async () => {
    const { unmount } = await mount(focusState());
    unmount();
    await flush(1000);
    expect(shell.listeners.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('ringOffset', () => {
  it.each([
    [0, RING_CIRCUMFERENCE],
    [1, 0],
    [0.5, Math.round(RING_CIRCUMFERENCE / 2)],
  ])('progress %f gives offset %f', (progress, expected) => {
    expect(ringOffset(progress)).toBeCloseTo(expected, 6);
  });
});

describe('nextTickDelay', () => {
  it.each([
    [1000, 1010],
    [1001, 11],
    [999, 1009],
    [1, 11],
    [0, null],
    [-5, null],
    [24_999.2, 1010],
  ])('%f ms left waits %s ms', (remaining, expected) => {
    expect(nextTickDelay(remaining)).toBe(expected);
  });
});
