import { afterEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, within } from '@testing-library/react';
import { CardView, type CardActionEvent, type CardContent } from '../src/card/CardView';
import { cardNextLabel, cardTimeLabel } from '../src/card/labels';
import { playChime } from '../src/card/chime';
import { formatTime } from '../src/vocabulary/format';
import { audio } from './fakeAudio';

const base: CardContent = {
  title: 'Drink water',
  body: 'A glass now keeps the afternoon headache away.',
  icon: 'droplet',
  gradientId: 'sky',
  categoryName: 'Health',
  timeLabel: 'just now',
  primaryLabel: 'Done',
  canSnooze: true,
  canDismiss: true,
  canTurnOff: true,
  nextLabel: 'Next at 3:00 PM',
  snoozeMinutes: 10,
  snoozeOptions: [5, 10, 15, 20, 30, 45, 60, 120],
  gentle: false,
};

function renderCard(content: Partial<CardContent> = {}) {
  const actions: CardActionEvent[] = [];
  const utils = render(<CardView content={{ ...base, ...content }} onAction={(a) => actions.push(a)} />);
  return { ...utils, actions };
}

const press = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));

describe('CardView', () => {
  it('lets the title, note and type name written in any script take their own direction', () => {
    renderCard({ title: 'اشرب الماء', body: 'خذ استراحة قصيرة', categoryName: 'حديقة' });
    for (const text of ['اشرب الماء', 'خذ استراحة قصيرة', 'حديقة']) {
      expect(screen.getByText(text).getAttribute('dir')).toBe('auto');
    }
  });

  it('draws the card with its texts, colours and label', () => {
    renderCard();
    const card = screen.getByRole('group', { name: 'Reminder: Drink water' });
    expect(card.style.getPropertyValue('--c-bg')).toBe('#C2E7FF');
    expect(within(card).getByRole('heading').textContent).toBe('Drink water');
    expect(card.textContent).toContain('Health·just now');
    expect(card.textContent).toContain('A glass now keeps');
    expect(screen.getByRole('button', { name: 'Done' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Snooze 10 min' })).toBeTruthy();
    // droplet has a picture, drawn inside the bubble
    expect(card.querySelector('.card-bubble img.c3d')).not.toBeNull();
  });

  it.each([
    ['absent', undefined, true],
    ['true', true, true],
    ['false', false, false],
  ])('with canDismiss %s the close button shows: %s', (_name, canDismiss, shown) => {
    renderCard({ canDismiss });
    const close = screen.queryByRole('button', { name: 'Skip this time' });
    expect(close !== null).toBe(shown);
    if (close) expect(close.getAttribute('title')).toBe('Skip this time');
  });

  it('sends each action once and closes the menu first', () => {
    const { actions } = renderCard();
    press('Done');
    press('Snooze 10 min');
    press('Skip this time');
    press('Choose how long to snooze');
    press('Turn off this reminder');
    expect(actions).toEqual([
      { type: 'primary' },
      { type: 'snooze', minutes: 10 },
      { type: 'dismiss' },
      { type: 'off' },
    ]);
    // the menu closed with the action
    expect(screen.queryByRole('group', { name: 'Snooze for' })).toBeNull();
  });

  it('offers the snooze options in a menu with the card length pressed', () => {
    const { actions } = renderCard({ snoozeMinutes: 15 });
    press('Choose how long to snooze');
    expect(screen.getByText('Remind me again in…')).toBeTruthy();
    const chips = within(screen.getByRole('group', { name: 'Snooze for' })).getAllByRole('button');
    expect(chips.map((c) => c.textContent)).toEqual([
      '5 min', '10 min', '15 min', '20 min', '30 min', '45 min', '1 h', '2 h',
    ]);
    expect(chips.filter((c) => c.getAttribute('aria-pressed') === 'true').map((c) => c.textContent)).toEqual([
      '15 min',
    ]);
    expect(screen.getByText('Next at 3:00 PM')).toBeTruthy();
    fireEvent.click(chips[6]);
    expect(actions).toEqual([{ type: 'snooze', minutes: 60 }]);
    expect(screen.getByRole('button', { name: 'Done' })).toBeTruthy();
  });

  it('the back button closes the menu without an action', () => {
    const { actions } = renderCard();
    press('Choose how long to snooze');
    expect(screen.queryByRole('button', { name: 'Done' })).toBeNull();
    press('Back');
    expect(screen.getByRole('button', { name: 'Done' })).toBeTruthy();
    expect(actions).toEqual([]);
  });

  it('gentle: a two-minute snooze, and only 2 and 5 in the menu', () => {
    const { actions } = renderCard({ gentle: true, snoozeMinutes: 30 });
    press('Remind me in 2 min');
    expect(actions).toEqual([{ type: 'snooze', minutes: 2 }]);
    press('Choose how long to snooze');
    const chips = within(screen.getByRole('group', { name: 'Snooze for' })).getAllByRole('button');
    expect(chips.map((c) => [c.textContent, c.getAttribute('aria-pressed')])).toEqual([
      ['2 min', 'true'],
      ['5 min', 'false'],
    ]);
  });

  it('a length that is not among the options: no chip pressed', () => {
    renderCard({ snoozeMinutes: 90, snoozeOptions: [5, 10, 15, 30, 60] });
    expect(screen.getByRole('button', { name: 'Snooze 1 h 30' })).toBeTruthy();
    press('Choose how long to snooze');
    const chips = within(screen.getByRole('group', { name: 'Snooze for' })).getAllByRole('button');
    expect(chips.some((c) => c.getAttribute('aria-pressed') === 'true')).toBe(false);
  });

  it('a bare card shows only its top row and title', () => {
    const { container } = renderCard({
      body: '',
      categoryName: undefined,
      primaryLabel: undefined,
      canSnooze: false,
    });
    expect(container.querySelector('.card-body')).toBeNull();
    expect(container.querySelector('.card-actions')).toBeNull();
    expect(container.querySelector('.card-category')).toBeNull();
    expect(container.querySelector('.card-meta')?.textContent).toBe('just now');
    expect(screen.getAllByRole('button').map((b) => b.getAttribute('aria-label'))).toEqual(['Skip this time']);
  });

  it('the menu foot is left out when there is neither a next label nor a way to turn off', () => {
    const { container } = renderCard({ nextLabel: undefined, canTurnOff: false });
    press('Choose how long to snooze');
    expect(container.querySelector('.card-menu-foot')).toBeNull();
  });

  it('without onAction the buttons only close the menu', () => {
    render(<CardView content={base} />);
    press('Choose how long to snooze');
    press('5 min');
    expect(screen.getByRole('button', { name: 'Done' })).toBeTruthy();
  });

  it('a preview has no group role; extra classes and styles reach the root', () => {
    const { container } = render(
      <CardView content={base} preview className="is-in" style={{ opacity: 0.5 }} />,
    );
    const root = container.firstElementChild as HTMLElement;
    expect(root.getAttribute('role')).not.toBe('group');
    expect(root.className).toBe('card is-preview is-in');
    expect(root.style.opacity).toBe('0.5');
    expect(root.getAttribute('aria-label')).toBe('Reminder: Drink water');
  });

  it('a preview is one picture of the card: named and described by it, its buttons out of reach', () => {
    const { container } = render(<CardView content={base} preview />);
    const picture = screen.getByRole('img', { name: 'Reminder: Drink water' });
    expect(picture).toBe(container.firstElementChild);
    expect(picture.getAttribute('aria-roledescription')).toBe('card preview');
    expect(document.getElementById(picture.getAttribute('aria-describedby')!)?.textContent).toBe(base.body);
    // Skip, Done, Snooze and the snooze menu's opener are drawn, and inert.
    const buttons = Array.from(container.querySelectorAll('button'));
    expect(buttons.map((b) => b.getAttribute('aria-label') ?? b.textContent)).toEqual([
      'Skip this time',
      'Done',
      'Snooze 10 min',
      'Choose how long to snooze',
    ]);
    for (const b of buttons) expect(b.closest('[inert]')).not.toBeNull();
    // A card in the notification window keeps every button live.
    const { container: live } = renderCard();
    expect(live.querySelector('[inert]')).toBeNull();
    expect(live.firstElementChild!.getAttribute('aria-describedby')).toBeNull();
  });

  it('an icon without a picture draws its line icon in the bubble', () => {
    const { container } = renderCard({ icon: 'brain' });
    expect(container.querySelector('.card-bubble img')).toBeNull();
    expect(container.querySelector('.card-bubble svg')?.getAttribute('data-icon')).toBe('brain');
  });
});

describe('cardTimeLabel', () => {
  const card = { kind: 'reminder' as const, snoozeCount: 0, late: false, scheduledAt: 1_797_500_000 };
  it.each([
    ['a fresh reminder', {}, 'just now'],
    ['a reminder snoozed three times', { snoozeCount: 3 }, 'back again (3×)'],
    ['a reminder snoozed once', { snoozeCount: 1 }, 'back again'],
    ['a preview that is late', { kind: 'preview' as const, late: true }, 'just now'],
    ['an info card snoozed before', { kind: 'info' as const, snoozeCount: 2 }, 'just now'],
    ['a late snoozed reminder', { late: true, snoozeCount: 1 }, 'back again'],
  ])('%s', (_name, patch, text) => {
    expect(cardTimeLabel({ ...card, ...patch })).toBe(text);
  });

  it('a late card never snoozed reads "from" its scheduled time', () => {
    expect(cardTimeLabel({ ...card, late: true })).toBe('from ' + formatTime(card.scheduledAt));
  });
});

describe('cardNextLabel', () => {
  // TZ is Europe/Berlin for the test run.
  const now = new Date(2026, 11, 17, 10, 0); // Thursday
  const at = (d: number, h: number, m = 0) => new Date(2026, 11, d, h, m).getTime() / 1000;
  const plain = (text: string) => text.replace(/\u202f/g, ' ');

  it.each([
    ['none', null, 'No more today'],
    ['undefined', undefined, 'No more today'],
    ['zero', 0, 'No more today'],
    ['later today', at(17, 15), 'Next at 3:00 PM'],
    ['late tonight', at(17, 23, 59), 'Next at 11:59 PM'],
    ['tomorrow morning', at(18, 0, 5), 'Next Fri 12:05 AM'],
    ['next Monday', at(21, 9), 'Next Mon 9:00 AM'],
  ])('%s', (_name, nextAt, text) => {
    expect(plain(cardNextLabel(nextAt, now))).toBe(text);
  });
});

describe('playChime', () => {
  afterEach(() => {
    vi.resetModules();
  });

  /** Lets settled promises run their callbacks. */
  const flushMicrotasks = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

  it('plays two sine tones with their envelopes', async () => {
    await playChime(1);
    expect(audio.masters).toHaveLength(1);
    expect(audio.masters[0].gain.value).toBeCloseTo(0.22);
    const [a, b] = audio.oscillators;
    const t = 10; // the fake context's current time
    expect([a.frequency.value, b.frequency.value]).toEqual([880, 1318.5]);
    expect([a.startAt, a.stopAt]).toEqual([t, t + 1.2]);
    expect(b.startAt).toBeCloseTo(t + 0.12);
    expect(b.stopAt).toBeCloseTo(t + 1.32);
    const env = a.outputs[0] as { gain: { calls: unknown[] }; outputs: unknown[] };
    expect(env.gain.calls).toEqual([
      { method: 'set', value: 0, time: t },
      { method: 'linear', value: 1, time: t + 0.015 },
      { method: 'exponential', value: 0.001, time: t + 1.1 },
    ]);
    expect(env.outputs[0]).toBe(audio.masters[0]);
  });

  it.each([
    [2, 0.22],
    [0.5, 0.11],
    [0, 0],
    [-1, 0],
    [Number.NaN, 0],
  ])('volume %d plays at master gain %d', async (volume, gain) => {
    await playChime(volume);
    expect(audio.masters[0].gain.value).toBeCloseTo(gain);
  });

  it('keeps one audio context and resumes it when suspended', async () => {
    vi.resetModules();
    const fresh = await import('../src/card/chime');
    const before = audio.contexts.length;
    await fresh.playChime(1);
    await fresh.playChime(1);
    expect(audio.contexts.length).toBe(before + 1);
    const ctx = audio.contexts[before];
    expect(ctx.resumed).toBe(1);
    expect(ctx.state).toBe('running');
    expect(audio.masters).toHaveLength(2);
  });

  it('suspends the context when the last tone has ended and resumes it for the next chime', async () => {
    vi.resetModules();
    const fresh = await import('../src/card/chime');
    const before = audio.contexts.length;
    await fresh.playChime(1);
    const ctx = audio.contexts[before];
    expect(ctx.state).toBe('running');
    audio.oscillators[0].end(); // the first tone alone settles nothing
    await flushMicrotasks();
    expect(ctx.suspended).toBe(0);
    audio.endAll();
    await flushMicrotasks();
    expect([ctx.state, ctx.suspended]).toEqual(['suspended', 1]);

    await fresh.playChime(1);
    expect([ctx.state, ctx.resumed]).toEqual(['running', 2]);
    expect(audio.contexts.length).toBe(before + 1);
    expect(audio.masters).toHaveLength(2);
  });

  it('keeps the context running while a later chime still sounds', async () => {
    vi.resetModules();
    const fresh = await import('../src/card/chime');
    const before = audio.contexts.length;
    await fresh.playChime(1);
    await fresh.playChime(1);
    const ctx = audio.contexts[before];
    const [, firstLast, , secondLast] = audio.oscillators;
    firstLast.end();
    await flushMicrotasks();
    expect([ctx.state, ctx.suspended]).toEqual(['running', 0]);
    secondLast.end();
    await flushMicrotasks();
    expect([ctx.state, ctx.suspended]).toEqual(['suspended', 1]);
  });

  it('a chime asked for while the suspension is under way still sounds', async () => {
    vi.resetModules();
    const fresh = await import('../src/card/chime');
    const before = audio.contexts.length;
    await fresh.playChime(1);
    const ctx = audio.contexts[before];
    audio.endAll(); // the suspension starts; the state is still "running"
    expect(ctx.state).toBe('running');
    await fresh.playChime(1);
    expect(ctx.state).toBe('running');
    expect(audio.masters).toHaveLength(2);
  });

  it('reads a volume given as a way to read it once the output is ready, and stays silent when it says off', async () => {
    vi.resetModules();
    const fresh = await import('../src/card/chime');
    const before = audio.contexts.length;
    // Asked while on at full volume; by the time the output is open, turned down.
    const answers: Array<number | null> = [1, 0.5];
    await fresh.playChime(() => answers.shift() ?? null);
    expect(audio.masters.map((m) => m.gain.value)).toEqual([expect.closeTo(0.11)]);
    audio.endAll();
    await flushMicrotasks();
    const ctx = audio.contexts[before];
    expect(ctx.state).toBe('suspended');
    // Switched off while the output opened: nothing sounds, and the output rests again.
    const late: Array<number | null> = [1, null];
    await fresh.playChime(() => late.shift() ?? null);
    await flushMicrotasks();
    expect(audio.masters).toHaveLength(1);
    expect([ctx.resumed, ctx.state]).toEqual([2, 'suspended']);
    // Off from the start: the output is not even opened.
    await fresh.playChime(() => null);
    expect(ctx.resumed).toBe(2);
  });

  it('stays silent without failing when no audio device can be had', async () => {
    vi.resetModules();
    const fresh = await import('../src/card/chime');
    audio.refuse = true;
    await expect(fresh.playChime(1)).resolves.toBeUndefined();
    expect(audio.masters).toHaveLength(0);
  });
});
