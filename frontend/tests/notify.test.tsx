import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { NotifyPage } from '../src/notify/NotifyPage';
import type { NotifyCard, NotifySnapshot } from '../src/lib/types';
import { eventNames } from '../src/lib/bridge';
import { audio } from './fakeAudio';
import { installShell, type FakeShell } from './fakeShell';
import { setMedia } from './setup';

const CARD_HEIGHT = 100.4;

function card(key: string, patch: Partial<NotifyCard> = {}): NotifyCard {
  const id = Number(key.replace(/\D/g, '')) || 1;
  return {
    key,
    kind: 'reminder',
    historyId: id,
    reminderId: id,
    title: `Card ${key}`,
    body: '',
    icon: 'bell',
    categoryName: null,
    gradientId: 'lilac',
    scheduledAt: 1_797_500_000,
    snoozeMinutes: 10,
    snoozeCount: 0,
    late: false,
    primary: { label: 'Done', action: 'done' },
    canSnooze: true,
    canDismiss: true,
    ...patch,
  };
}

function snap(items: NotifyCard[], patch: Partial<NotifySnapshot> = {}): NotifySnapshot {
  return {
    items,
    item: items[items.length - 1] ?? null,
    waiting: 0,
    theme: 'light',
    soundEnabled: true,
    soundVolume: 0.5,
    snoozeOptions: [5, 10, 15, 20, 30, 45, 60, 120],
    gentleSnooze: true,
    position: 'top-right',
    ...patch,
  };
}

/**
 * A back end in miniature: the queue's snapshot, answered by the snapshot
 * commands; card actions take the card away as the real queue does.
 */
let shell: FakeShell;
let queue: NotifySnapshot;

function setQueue(next: NotifySnapshot) {
  queue = next;
}

function removeFromQueue(keys: string[]) {
  const items = queue.items.filter((c) => !keys.includes(c.key));
  queue = { ...queue, items, item: items[items.length - 1] ?? null };
}

/**
 * Lets answers arrive and React commit them, then moves the clock. Timers
 * that a commit starts are set only once act() ends, hence the steps.
 */
async function flush(ms = 0) {
  const step = (t: number) =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(t);
    });
  await step(0);
  if (ms > 0) {
    await step(ms);
    await step(0);
  }
}

async function mount(initial: NotifySnapshot) {
  setQueue(initial);
  const utils = render(<NotifyPage />);
  await flush();
  return utils;
}

const heights = () => shell.callsOf('notify_layout').map((a) => a.height);
const cardEls = () => [...document.querySelectorAll<HTMLElement>('.notify-stack > .card')];
const cardTitles = () => cardEls().map((el) => el.querySelector('h2')!.textContent);
const cardOf = (title: string) => screen.getByRole('group', { name: `Reminder: ${title}` });

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 11, 17, 10, 0));
  shell = installShell('notify');
  shell.on('notify_mounted', () => queue);
  shell.on('notify_current', () => queue);
  shell.on('notify_action', (args) => {
    removeFromQueue([args.key as string]);
    return null;
  });
  shell.on('notify_all', () => {
    removeFromQueue(queue.items.map((c) => c.key));
    return null;
  });
  // The stack measures as its padding plus its cards, gaps and bar.
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (
    this: HTMLElement,
  ) {
    let height = 0;
    if (this.classList.contains('notify-stack')) {
      const cards = this.querySelectorAll('.card').length;
      const bar = this.querySelector('.notify-bar') ? 1 : 0;
      height = 36 + cards * CARD_HEIGHT + bar * 34 + Math.max(0, cards + bar - 1) * 8;
    }
    return { height, width: 356, top: 0, left: 0, right: 356, bottom: height, x: 0, y: 0 } as DOMRect;
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('start', () => {
  it('announces itself, subscribes to both events and draws nothing before the first snapshot', async () => {
    const held = shell.hold('notify_mounted');
    setQueue(snap([card('h1')]));
    const { container } = render(<NotifyPage />);
    await flush();
    expect(shell.commands()).toEqual(['notify_mounted']);
    expect([...shell.listeners.values()].map((l) => l.event).sort()).toEqual(
      [eventNames.notifyChanged, eventNames.settingsChanged].sort(),
    );
    expect(container.innerHTML).toBe('');
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    held[0].resolve(queue);
    await flush();
    expect(cardTitles()).toEqual(['Card h1']);
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
  });

  it('is listening before it announces itself, so a card presented right after is not missed', async () => {
    setQueue(snap([card('h1')]));
    shell.on('notify_mounted', () => {
      const answer = queue;
      // The scheduler presents a card as soon as the page counts as loaded,
      // and tells the page before the answer is even on its way.
      setQueue(snap([card('h1'), card('h2')]));
      shell.emit(eventNames.notifyChanged);
      return answer;
    });
    render(<NotifyPage />);
    await flush();
    expect(cardTitles()).toEqual(['Card h2', 'Card h1']);
  });

  it('re-reads the queue on either event and ignores their payloads', async () => {
    await mount(snap([]));
    setQueue(snap([card('h1')]));
    act(() => shell.emit(eventNames.notifyChanged, snap([card('h9')])));
    await flush();
    expect(cardTitles()).toEqual(['Card h1']);
    setQueue(snap([card('h1')], { theme: 'dark' }));
    act(() => shell.emit(eventNames.settingsChanged, { theme: 'light' }));
    await flush();
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(shell.commands().filter((c) => c === 'notify_current')).toHaveLength(2);
  });

  it('unsubscribes when torn down', async () => {
    const { unmount } = await mount(snap([]));
    unmount();
    await flush();
    expect(shell.listeners.size).toBe(0);
    expect(shell.unlistened).toHaveLength(2);
  });

  it('follows the desktop colour scheme for the "system" theme', async () => {
    setMedia({ dark: true });
    await mount(snap([card('h1')], { theme: 'system' }));
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });
});

describe('drawing', () => {
  it('one card: no bar, and the height is the card plus 36 px padding, rounded up', async () => {
    await mount(snap([card('h1')]));
    expect(document.querySelector('.notify-bar')).toBeNull();
    expect(heights()).toEqual([Math.ceil(36 + CARD_HEIGHT)]);
    const stack = screen.getByRole('region', { name: 'Ivlora reminders' });
    expect(stack.getAttribute('aria-live')).toBe('polite');
  });

  it('three cards and two waiting at a top position: the bar above the newest card', async () => {
    await mount(snap([card('h1'), card('h2'), card('h3')], { waiting: 2, position: 'top-left' }));
    const stack = document.querySelector('.notify-stack')!;
    const children = [...stack.children];
    expect(children[0].className).toBe('notify-bar');
    expect(children[0].getAttribute('aria-label')).toBe('3 reminders');
    expect(children[0].querySelector('.notify-bar-text')!.textContent).toBe('3 reminders · 2 waiting');
    expect(cardTitles()).toEqual(['Card h3', 'Card h2', 'Card h1']);
    expect(stack.classList.contains('is-left')).toBe(true);
  });

  it('at a bottom position the cards keep their order and the bar sits below the newest', async () => {
    await mount(snap([card('h1'), card('h2')], { position: 'bottom-right' }));
    const children = [...document.querySelector('.notify-stack')!.children];
    expect(children[children.length - 1].className).toBe('notify-bar');
    expect(children[children.length - 1].textContent).toContain('2 reminders');
    expect(children[children.length - 1].textContent).not.toContain('waiting');
    expect(cardTitles()).toEqual(['Card h1', 'Card h2']);
  });

  it('builds the card content from the queue card', async () => {
    await mount(
      snap([
        card('h1', { categoryName: 'Health', nextAt: new Date(2026, 11, 17, 15).getTime() / 1000 }),
        card('focus-1', { kind: 'focus', historyId: null, reminderId: null, primary: { label: 'Start break', action: 'focus:short_break' } }),
        card('preview-1', { kind: 'preview', late: true, historyId: null, reminderId: null, primary: null }),
      ]),
    );
    const reminder = cardOf('Card h1');
    expect(reminder.textContent).toContain('Health·just now');
    fireEvent.click(within(reminder).getByRole('button', { name: 'Choose how long to snooze' }));
    expect(within(reminder).getByText(/^Next at 3:00/)).toBeTruthy();
    expect(within(reminder).getByRole('button', { name: 'Turn off this reminder' })).toBeTruthy();

    const focus = cardOf('Card focus-1');
    expect(within(focus).getByRole('button', { name: 'Start break' })).toBeTruthy();
    fireEvent.click(within(focus).getByRole('button', { name: 'Choose how long to snooze' }));
    expect(within(focus).queryByText('Turn off this reminder')).toBeNull();
    expect(within(focus).queryByText(/^Next|No more today/)).toBeNull();

    const preview = cardOf('Card preview-1');
    expect(preview.querySelector('.card-time')!.textContent).toBe('just now');
    expect(within(preview).queryByRole('button', { name: 'Done' })).toBeNull();
  });

  it('gentle snooze applies to reminder cards snoozed at least twice', async () => {
    await mount(
      snap([
        card('h1', { snoozeCount: 2 }),
        card('h2', { snoozeCount: 1 }),
        card('focus-1', { kind: 'focus', snoozeCount: 2, historyId: null, reminderId: null }),
      ]),
    );
    expect(within(cardOf('Card h1')).getByRole('button', { name: 'Remind me in 2 min' })).toBeTruthy();
    expect(within(cardOf('Card h2')).getByRole('button', { name: 'Snooze 10 min' })).toBeTruthy();
    expect(within(cardOf('Card focus-1')).getByRole('button', { name: 'Snooze 10 min' })).toBeTruthy();
  });

  it('gentle snooze off: the usual length even after many snoozes', async () => {
    await mount(snap([card('h1', { snoozeCount: 4 })], { gentleSnooze: false }));
    expect(within(cardOf('Card h1')).getByRole('button', { name: 'Snooze 10 min' })).toBeTruthy();
  });
});

describe('new cards', () => {
  it('a second card arriving: one chime, only the new card animates in', async () => {
    await mount(snap([card('h1')]));
    expect(audio.masters).toHaveLength(1);
    expect(audio.masters[0].gain.value).toBeCloseTo(0.5 * 0.22);
    expect(cardOf('Card h1').classList.contains('is-in')).toBe(true);
    await flush(50);
    expect(cardOf('Card h1').classList.contains('is-in')).toBe(false);

    setQueue(snap([card('h1'), card('h2')]));
    act(() => shell.emit(eventNames.notifyChanged));
    await flush();
    expect(audio.masters).toHaveLength(2);
    expect(cardOf('Card h2').classList.contains('is-in')).toBe(true);
    expect(cardOf('Card h1').classList.contains('is-in')).toBe(false);
  });

  it('a key chimes once even when the cards change again within its first 50 ms', async () => {
    await mount(snap([card('h1')]));
    setQueue(snap([card('h1'), card('h2')]));
    act(() => shell.emit(eventNames.notifyChanged));
    await flush(10);
    setQueue(snap([card('h1'), card('h2'), card('h3')]));
    act(() => shell.emit(eventNames.notifyChanged));
    await flush(60);
    expect(audio.masters).toHaveLength(3);
    expect(cardEls().some((el) => el.classList.contains('is-in'))).toBe(false);
  });

  it('the same keys again (a theme change) play no chime and send no height report', async () => {
    await mount(snap([card('h1')]));
    await flush(50);
    setQueue(snap([card('h1')], { theme: 'dark' }));
    act(() => shell.emit(eventNames.settingsChanged));
    await flush(50);
    expect(audio.masters).toHaveLength(1);
    expect(heights()).toHaveLength(1);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });

  it('a card that arrives while the window is hidden chimes once the window is on screen', async () => {
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    try {
      await mount(snap([card('h1')]));
      expect(heights()).toHaveLength(1);
      expect(audio.masters).toHaveLength(0);
      visibility.mockReturnValue('visible');
      act(() => {
        document.dispatchEvent(new Event('visibilitychange'));
      });
      expect(audio.masters).toHaveLength(1);
      expect(audio.masters[0].gain.value).toBeCloseTo(0.5 * 0.22);
      // Shown again later: the chime was played already.
      visibility.mockReturnValue('hidden');
      act(() => {
        document.dispatchEvent(new Event('visibilitychange'));
      });
      visibility.mockReturnValue('visible');
      act(() => {
        document.dispatchEvent(new Event('visibilitychange'));
      });
      expect(audio.masters).toHaveLength(1);
    } finally {
      visibility.mockRestore();
    }
  });

  // The sound settings as they are when the window shows, not when the card came.
  it.each([
    ['switched off meanwhile', { soundEnabled: false }, null],
    ['turned down meanwhile', { soundVolume: 0.2 }, 0.2],
    ['switched on meanwhile', { soundEnabled: true }, 0.5],
  ] as const)('a card that arrives while hidden, the sound %s, chimes by the settings of the moment it shows', async (_name, change, volume) => {
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    try {
      const start = 'soundEnabled' in change && change.soundEnabled ? { soundEnabled: false } : {};
      await mount(snap([card('h1')], start));
      setQueue(snap([card('h1')], { ...start, ...change }));
      act(() => shell.emit(eventNames.settingsChanged));
      await flush();
      visibility.mockReturnValue('visible');
      await act(async () => {
        document.dispatchEvent(new Event('visibilitychange'));
      });
      expect(audio.masters.map((m) => m.gain.value / 0.22)).toEqual(volume === null ? [] : [expect.closeTo(volume)]);
    } finally {
      visibility.mockRestore();
    }
  });

  it('no chime when sound is off', async () => {
    await mount(snap([card('h1')], { soundEnabled: false }));
    expect(audio.masters).toHaveLength(0);
  });

  it('a snoozed card that comes back later counts as new again', async () => {
    await mount(snap([card('h1')]));
    await flush(50);
    fireEvent.click(screen.getByRole('button', { name: 'Snooze 10 min' }));
    await flush(170);
    await flush(50);
    expect(cardEls()).toHaveLength(0);

    setQueue(snap([card('h1', { snoozeCount: 1 })]));
    act(() => shell.emit(eventNames.notifyChanged));
    await flush();
    expect(audio.masters).toHaveLength(2);
    expect(cardOf('Card h1').classList.contains('is-in')).toBe(true);
    expect(cardOf('Card h1').textContent).toContain('back again');
  });
});

describe('acting on a card', () => {
  it('sends the primary action once, 170 ms after the press, however often it is pressed', async () => {
    await mount(snap([card('h1'), card('h2')]));
    const done = within(cardOf('Card h1')).getByRole('button', { name: 'Done' });
    fireEvent.click(done);
    fireEvent.click(done);
    expect(cardOf('Card h1').classList.contains('is-out')).toBe(true);
    await flush(169);
    expect(shell.callsOf('notify_action')).toEqual([]);
    await flush(1);
    fireEvent.click(done);
    await flush(200);
    expect(shell.callsOf('notify_action')).toEqual([{ key: 'h1', action: 'done' }]);
    expect(cardTitles()).toEqual(['Card h2']);
  });

  it.each([
    ['dismiss', 'Skip this time', { key: 'h1', action: 'dismiss' }],
    ['snooze with its length', 'Snooze 10 min', { key: 'h1', action: 'snooze', minutes: 10 }],
  ])('%s', async (_name, button, sent) => {
    await mount(snap([card('h1')], { gentleSnooze: false }));
    fireEvent.click(screen.getByRole('button', { name: button }));
    await flush(170);
    expect(shell.callsOf('notify_action')).toEqual([sent]);
  });

  it('snooze from the menu and turning a reminder off', async () => {
    await mount(snap([card('h1'), card('h2')]));
    const first = cardOf('Card h1');
    fireEvent.click(within(first).getByRole('button', { name: 'Choose how long to snooze' }));
    fireEvent.click(within(first).getByRole('button', { name: '45 min' }));
    const second = cardOf('Card h2');
    fireEvent.click(within(second).getByRole('button', { name: 'Choose how long to snooze' }));
    fireEvent.click(within(second).getByRole('button', { name: 'Turn off this reminder' }));
    await flush(170);
    expect(shell.callsOf('notify_action')).toEqual([
      { key: 'h1', action: 'snooze', minutes: 45 },
      { key: 'h2', action: 'off' },
    ]);
  });

  it("a focus card's primary sends its own action; a card without one sends done", async () => {
    await mount(
      snap([
        card('focus-1', { kind: 'focus', historyId: null, reminderId: null, primary: { label: 'Start break', action: 'focus:short_break' } }),
      ]),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Start break' }));
    await flush(170);
    expect(shell.callsOf('notify_action')).toEqual([{ key: 'focus-1', action: 'focus:short_break' }]);
  });

  it('after the last card is acted on, the page reports height 0', async () => {
    await mount(snap([card('h1')]));
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    await flush(170);
    await flush();
    expect(cardEls()).toHaveLength(0);
    expect(heights()).toEqual([Math.ceil(36 + CARD_HEIGHT), 0]);
  });

  it('keeps the card hidden until a snapshot read after the action arrives', async () => {
    await mount(snap([card('h1'), card('h2')]));
    const reads = shell.hold('notify_current');
    fireEvent.click(within(cardOf('Card h1')).getByRole('button', { name: 'Done' }));
    await flush(170);
    // The action has finished and a read is out; an older read answering now
    // (one that an event started before the action) must not bring it back.
    expect(reads).toHaveLength(1);
    expect(cardOf('Card h1').classList.contains('is-out')).toBe(true);
    act(() => shell.emit(eventNames.notifyChanged));
    await flush();
    expect(reads).toHaveLength(2);
    reads[1].resolve(snap([card('h2')]));
    await flush();
    expect(cardTitles()).toEqual(['Card h2']);
    reads[0].resolve(snap([card('h1'), card('h2')]));
    await flush();
    expect(cardTitles()).toEqual(['Card h2']);
  });

  it('a card whose action failed comes back with the snapshot that still holds it', async () => {
    shell.on('notify_action', () => {
      throw 'database is locked';
    });
    await mount(snap([card('h1')]));
    await flush(50);
    const reads = shell.hold('notify_current');
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    await flush(170);
    expect(cardOf('Card h1').classList.contains('is-out')).toBe(true);
    reads[0].resolve(snap([card('h1')]));
    await flush();
    const back = cardOf('Card h1');
    expect(back.classList.contains('is-out')).toBe(false);
    expect(back.classList.contains('is-in')).toBe(false);
    // and it can be acted on again
    shell.release('notify_current');
    shell.on('notify_action', () => null);
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    await flush(170);
    expect(shell.callsOf('notify_action')).toHaveLength(2);
  });
});

describe('acting on all cards', () => {
  it.each([
    ['Snooze all', 'snooze'],
    ['Clear all', 'dismiss'],
  ])('%s sends %s once for the group', async (button, action) => {
    await mount(snap([card('h1'), card('h2'), card('h3')]));
    fireEvent.click(screen.getByRole('button', { name: button }));
    expect(cardEls().every((el) => el.classList.contains('is-out'))).toBe(true);
    await flush(169);
    expect(shell.callsOf('notify_all')).toEqual([]);
    await flush(1);
    await flush();
    expect(shell.callsOf('notify_all')).toEqual([{ action }]);
    expect(shell.callsOf('notify_action')).toEqual([]);
    expect(cardEls()).toHaveLength(0);
    expect(heights()[heights().length - 1]).toBe(0);
  });
});

describe('acting on all cards when the back end fails', () => {
  it('brings the cards back with the snapshot that still holds them', async () => {
    shell.on('notify_all', () => {
      throw 'database is locked';
    });
    await mount(snap([card('h1'), card('h2')]));
    await flush(50);
    fireEvent.click(screen.getByRole('button', { name: 'Clear all' }));
    expect(cardEls().every((el) => el.classList.contains('is-out'))).toBe(true);
    await flush(170);
    await flush();
    expect(shell.callsOf('notify_all')).toEqual([{ action: 'dismiss' }]);
    expect(cardTitles()).toEqual(['Card h2', 'Card h1']);
    expect(cardEls().some((el) => el.classList.contains('is-out'))).toBe(false);
  });
});

describe('staying idle', () => {
  // The page stays loaded all day; once its cards have settled nothing may
  // keep waking it.
  it('leaves no timer behind once a card has come in or been acted on', async () => {
    await mount(snap([card('h1'), card('h2')]));
    await flush(50);
    expect(vi.getTimerCount()).toBe(0);
    fireEvent.click(within(cardOf('Card h1')).getByRole('button', { name: 'Done' }));
    await flush(170);
    await flush(50);
    expect(cardTitles()).toEqual(['Card h2']);
    expect(vi.getTimerCount()).toBe(0);
    fireEvent.click(within(cardOf('Card h2')).getByRole('button', { name: 'Skip this time' }));
    await flush(170);
    await flush(50);
    expect(cardEls()).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('snapshots out of order', () => {
  it('an older answer never overwrites a newer one', async () => {
    await mount(snap([card('h1')]));
    const reads = shell.hold('notify_current');
    act(() => shell.emit(eventNames.notifyChanged));
    act(() => shell.emit(eventNames.notifyChanged));
    expect(reads).toHaveLength(2);
    reads[1].resolve(snap([card('h1'), card('h2'), card('h3')]));
    await flush();
    reads[0].resolve(snap([card('h1'), card('h2')]));
    await flush();
    expect(cardTitles()).toEqual(['Card h3', 'Card h2', 'Card h1']);
  });

  it('a late answer to the first call does not replace what an event brought', async () => {
    const mounted = shell.hold('notify_mounted');
    setQueue(snap([card('h1')]));
    render(<NotifyPage />);
    await flush();
    setQueue(snap([card('h1'), card('h2')]));
    act(() => shell.emit(eventNames.notifyChanged));
    await flush();
    mounted[0].resolve(snap([card('h1')]));
    await flush();
    expect(cardTitles()).toEqual(['Card h2', 'Card h1']);
  });
});

describe('watching the size', () => {
  class FakeResizeObserver {
    static last: FakeResizeObserver | null = null;
    callback: () => void;
    observed: Element[] = [];
    disconnected = false;
    constructor(callback: () => void) {
      this.callback = callback;
      FakeResizeObserver.last = this;
    }
    observe(el: Element) {
      this.observed.push(el);
    }
    disconnect() {
      this.disconnected = true;
    }
    fire() {
      act(() => this.callback());
    }
  }

  it('reports a change of more than 1 px while the cards stay the same', async () => {
    vi.stubGlobal('ResizeObserver', FakeResizeObserver);
    await mount(snap([card('h1')]));
    const observer = FakeResizeObserver.last!;
    expect(observer.observed[0].classList.contains('notify-stack')).toBe(true);
    const base = Math.ceil(36 + CARD_HEIGHT);
    observer.fire(); // first measurement, against a last height of 0
    expect(heights()).toEqual([base, base]);

    const spy = vi.mocked(HTMLElement.prototype.getBoundingClientRect);
    const measureAs = (h: number) =>
      spy.mockImplementation(() => ({ height: h, width: 356 }) as DOMRect);
    measureAs(base + 1);
    observer.fire();
    measureAs(base + 40);
    observer.fire();
    expect(heights()).toEqual([base, base, base + 40]);
  });

  it('starts afresh when the cards change, and stays quiet with no card', async () => {
    vi.stubGlobal('ResizeObserver', FakeResizeObserver);
    await mount(snap([card('h1')]));
    const first = FakeResizeObserver.last!;
    setQueue(snap([]));
    act(() => shell.emit(eventNames.notifyChanged));
    await flush();
    expect(first.disconnected).toBe(true);
    const second = FakeResizeObserver.last!;
    expect(second).not.toBe(first);
    vi.mocked(HTMLElement.prototype.getBoundingClientRect).mockImplementation(
      () => ({ height: 36, width: 356 }) as DOMRect,
    );
    second.fire();
    expect(heights()).toEqual([Math.ceil(36 + CARD_HEIGHT), 0]);
  });
});
