// The guided tour against the fake shell.
import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ScreenProps } from '../../src/main/frame/nav';
import { startTour } from '../../src/main/shared/tourControl';
import { mainShell, mountMain, settle } from './fixtures';

// Whether Today draws the day card the first step points at.
const today = vi.hoisted(() => ({ dayCard: true }));

// Stand-ins carrying the elements the tour points at.
vi.mock('../../src/main/today/TodayScreen', () => ({
  TodayScreen: ({ nav }: ScreenProps) => (
    <div>
      {today.dayCard ? <div className="day-card">Your day</div> : null}
      <button type="button" onClick={nav.openChooser}>
        Browse Ideas
      </button>
    </div>
  ),
}));
// Reminders has no element for its step here: the tour must cope.
vi.mock('../../src/main/reminders/RemindersScreen', () => ({
  RemindersScreen: () => <div>Reminders</div>,
}));

beforeEach(() => {
  localStorage.clear();
  today.dayCard = true;
});
afterEach(() => localStorage.clear());

const hash = () => window.location.hash;
const tour = () => screen.queryByRole('dialog', { name: 'Ivlora tour' });
/** Open, whether or not its card is placed yet (it stays hidden until its target is found). */
const tourOpen = () => document.querySelector('.tour') !== null;

/** Runs enough animation frames for the target search to settle. */
async function frames(n = 4) {
  for (let i = 0; i < n; i++) {
    await act(async () => {
      await new Promise((r) => requestAnimationFrame(() => r(null)));
    });
  }
}

const advance = (ms: number) =>
  act(async () => {
    vi.advanceTimersByTime(ms);
  });

/** Mounts the window with the tour key as given, on a clock the test moves. */
async function mountWithTour(stored: string, settings = {}) {
  localStorage.setItem('ivlora-tour', stored);
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  await mountMain(mainShell({ settings }));
}

/** A first launch's tour, opened by itself and drawn. */
async function autoOpened() {
  await mountWithTour('pending');
  await advance(700);
  vi.useRealTimers();
  await settle();
  await frames();
}

const press = (key: string) =>
  act(() => {
    fireEvent.keyDown(document, { key });
  });

describe('tour', () => {
  it('starts from Settings, walks its six steps across screens and ends on Today', async () => {
    localStorage.setItem('ivlora-tour', 'done');
    localStorage.setItem('pavix.settings.section', 'screen');
    await mountMain(mainShell());
    act(() => {
      fireEvent.keyDown(window, { key: '5', ctrlKey: true });
    });
    await settle();
    fireEvent.click(screen.getByRole('button', { name: /Take the tour/ }));
    await settle();
    await frames();
    expect(tour()!.textContent).toContain('Step 1 of 6');
    expect(hash()).toBe('#/today');
    expect(document.activeElement?.textContent).toBe('Next');

    const seen: string[] = [];
    for (let i = 0; i < 5; i++) {
      seen.push(hash());
      press('ArrowRight');
      await settle();
      await frames();
    }
    seen.push(hash());
    expect(seen).toEqual(['#/today', '#/today', '#/reminders', '#/focus', '#/progress', '#/today']);
    expect(tour()!.textContent).toContain('Step 6 of 6');
    expect(screen.queryByRole('button', { name: 'Skip the tour' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    await settle();
    expect(tour()).toBeNull();
    expect(localStorage.getItem('ivlora-tour')).toBe('done');
  });

  it('a step whose element never appears still shows its card, in the middle, without an arrow', async () => {
    await autoOpened();
    press('ArrowRight');
    press('ArrowRight');
    await settle();
    await frames(10);
    // Meanwhile the card stays where the previous step had it.
    expect(document.querySelector('.tour.is-lost')).toBeNull();
    await frames(140);
    expect(tour()!.textContent).toContain('Step 3 of 6');
    expect(document.querySelector('.tour.is-lost')).not.toBeNull();
    expect(document.querySelector('.tour-arrow')).toBeNull();
    press('ArrowRight');
    await settle();
    await frames();
    expect(tour()!.textContent).toContain('Step 4 of 6');
  });

  it('arrow left from step 3 returns to step 2 on Today', async () => {
    await autoOpened();
    press('ArrowRight');
    press('ArrowRight');
    await settle();
    expect(hash()).toBe('#/reminders');
    press('ArrowLeft');
    await settle();
    await frames();
    expect(hash()).toBe('#/today');
    expect(tour()!.textContent).toContain('Step 2 of 6');
  });

  it.each([['Escape'], ['Skip tour']])('%s ends the tour on Today and marks it done', async (how) => {
    await autoOpened();
    expect(tour()).not.toBeNull();
    press('ArrowRight');
    press('ArrowRight');
    await settle();
    await frames();
    if (how === 'Escape') press('Escape');
    else fireEvent.click(screen.getByRole('button', { name: 'Skip the tour' }));
    await settle();
    expect(tourOpen()).toBe(false);
    expect(hash()).toBe('#/today');
    expect(localStorage.getItem('ivlora-tour')).toBe('done');
  });

  it('waits for the usage choice', async () => {
    await mountWithTour('pending', { usageChoice: 'unset' });
    await advance(2000);
    expect(tourOpen()).toBe(false);
    vi.useRealTimers();
  });

  it('waits for the chooser to close', async () => {
    await mountWithTour('pending');
    fireEvent.click(screen.getByRole('button', { name: 'Browse Ideas' }));
    await advance(2000);
    expect(tourOpen()).toBe(false);
    press('Escape');
    await advance(699);
    expect(tourOpen()).toBe(false);
    await advance(1);
    expect(tourOpen()).toBe(true);
    vi.useRealTimers();
  });

  it('does not start by itself once done', async () => {
    await mountWithTour('done');
    await advance(5000);
    expect(tourOpen()).toBe(false);
    vi.useRealTimers();
  });
});

describe('tour and the keyboard', () => {
  // jsdom lays nothing out; every element counts as visible here.
  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'getClientRects').mockImplementation(() => [{}] as unknown as DOMRectList);
  });
  afterEach(() => vi.restoreAllMocks());

  const tab = (shiftKey = false) =>
    act(() => {
      fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey });
    });
  const focusedText = () => document.activeElement?.textContent;
  const card = () => document.querySelector('.tour-card') as HTMLElement;
  const cardShown = () => (document.querySelector('.tour-card') as HTMLElement).style.visibility !== 'hidden';

  it('focuses the main button once the card shows, not while it is hidden', async () => {
    today.dayCard = false;
    await autoOpened();
    expect(cardShown()).toBe(false);
    expect(card().contains(document.activeElement)).toBe(false);
    // Without its element the step's card shows in the middle after the search gives up.
    await frames(140);
    expect(cardShown()).toBe(true);
    expect(focusedText()).toBe('Next');
  });

  it('keeps Tab on the card, both ways', async () => {
    await autoOpened();
    expect(focusedText()).toBe('Next');
    tab();
    expect(focusedText()).toBe('Skip tour');
    tab(true);
    expect(focusedText()).toBe('Next');
    press('ArrowRight');
    await settle();
    await frames();
    expect(focusedText()).toBe('Next');
    tab();
    expect(focusedText()).toBe('Skip tour');
    tab(true);
    expect(focusedText()).toBe('Next');
    // Focus that strayed onto the page comes back to the card.
    (document.querySelector('main') as HTMLElement).focus();
    tab();
    expect(tour()!.contains(document.activeElement)).toBe(true);
  });

  it.each([
    ['Take the tour in Settings, gone with its screen', 'settings', 'Today'],
    ['a control still on the page', 'new', 'New reminder'],
    ['nothing', 'none', 'Today'],
  ])('gives the focus back when the tour ends, from %s', async (_, from, expected) => {
    localStorage.setItem('ivlora-tour', 'done');
    localStorage.setItem('pavix.settings.section', 'screen');
    await mountMain(mainShell());
    if (from === 'settings') {
      act(() => {
        fireEvent.keyDown(window, { key: '5', ctrlKey: true });
      });
      await settle();
      const take = screen.getByRole('button', { name: /Take the tour/ });
      take.focus();
      fireEvent.click(take);
    } else {
      if (from === 'new') (document.querySelector('.new-button') as HTMLElement).focus();
      else (document.activeElement as HTMLElement | null)?.blur();
      act(() => startTour());
    }
    await settle();
    await frames();
    expect(focusedText()).toBe('Next');
    press('ArrowRight');
    await settle();
    await frames();
    press('Escape');
    await settle();
    expect(tourOpen()).toBe(false);
    const active = document.activeElement as HTMLElement;
    expect(active).not.toBe(document.body);
    expect(active.getAttribute('aria-label') ?? active.textContent?.trim()).toBe(expected);
    if (expected === 'Today') expect(active.tagName).toBe('MAIN');
  });

  it('makes the page behind inert and its shortcuts rest until the tour ends', async () => {
    await autoOpened();
    const shell = document.querySelector('.shell')!;
    expect(shell.hasAttribute('inert')).toBe(true);
    act(() => {
      fireEvent.keyDown(window, { key: '2', ctrlKey: true });
    });
    await settle();
    expect(hash()).toBe('#/today');
    expect(tour()).not.toBeNull();
    press('Escape');
    await settle();
    expect(shell.hasAttribute('inert')).toBe(false);
    act(() => {
      fireEvent.keyDown(window, { key: '2', ctrlKey: true });
    });
    await settle();
    expect(hash()).toBe('#/reminders');
  });
});
