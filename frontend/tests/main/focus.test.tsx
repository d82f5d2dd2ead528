// The Focus screen against the fake shell.
import { act, fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { eventNames } from '../../src/lib/bridge';
import type { FocusState } from '../../src/lib/types';
import { mainShell, mountMain, settle } from './fixtures';

function idle(over: Partial<FocusState> = {}): FocusState {
  return {
    phase: 'idle', running: false, endsAt: null, remainingMs: 1500000, durationMs: 1500000,
    startedAt: null, completedInCycle: 0, nextPhase: 'focus', ...over,
  };
}

async function openFocus(focus: FocusState = idle(), settings = {}) {
  const shell = mainShell({ settings });
  let current = focus;
  shell.on('focus_get', () => current);
  shell.on('focus_start', (a) => ({ ...current, phase: a.phase, running: true, endsAt: Date.now() + 60000 }));
  shell.on('dnd_status', () => ({ state: 'ready', message: 'Ivlora hides notification banners while you focus.' }));
  const view = await mountMain(shell);
  act(() => {
    fireEvent.keyDown(window, { key: '3', ctrlKey: true });
  });
  await settle();
  return { ...view, setFocus: (f: FocusState) => (current = f) };
}

const ring = () => screen.getByRole('img', { name: /left$/ });

describe('idle timer', () => {
  it('shows the chosen phase length and sends the typed minutes, brought into 1..240', async () => {
    const { shell } = await openFocus();
    fireEvent.click(screen.getByRole('button', { name: /^Short 5/ }));
    expect(ring().getAttribute('aria-label')).toBe('Short break: 05:00 left');
    expect(screen.getByText('05:00')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: /^Focus 25/ }));
    for (const [typed, shown, sent] of [
      ['999', '240:00', 240],
      ['-5', '01:00', 1],
      ['50', '50:00', 50],
      ['0', '25:00', undefined],
    ] as const) {
      fireEvent.change(screen.getByLabelText('Custom duration in minutes'), { target: { value: typed } });
      expect(ring().getAttribute('aria-label')).toBe(`Focus: ${shown} left`);
      shell.calls.length = 0;
      fireEvent.click(screen.getByRole('button', { name: 'Start' }));
      await settle();
      expect(shell.callsOf('focus_start')).toEqual([sent === undefined ? { phase: 'focus' } : { phase: 'focus', minutes: sent }]);
      shell.emit(eventNames.focusChanged);
      await settle();
    }
  });

  it('takes the back end next phase when a phase ends while the screen is open', async () => {
    const { shell, setFocus } = await openFocus(idle({ phase: 'focus', running: true, endsAt: Date.now() + 5000 }));
    expect(screen.getByRole('button', { name: 'Pause' })).toBeTruthy();
    setFocus(idle({ nextPhase: 'long_break', completedInCycle: 4 }));
    shell.emit(eventNames.focusChanged);
    await settle();
    expect(screen.getByRole('button', { name: /^Long 15/ }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByText('Long break after 4 focus sessions')).toBeTruthy();
  });

  it('draws the cycle of a running focus phase', async () => {
    await openFocus(idle({ phase: 'focus', running: true, endsAt: Date.now() + 5000, completedInCycle: 6 }));
    expect(screen.getByText('2 of 4 focus sessions done · then a long break')).toBeTruthy();
    expect(document.querySelectorAll('.focus-dot.is-done')).toHaveLength(2);
    expect(document.querySelectorAll('.focus-dot.is-current')).toHaveLength(1);
  });

  it('a failing command keeps the screen as it was', async () => {
    const { shell } = await openFocus();
    shell.on('focus_start', () => {
      throw 'nope';
    });
    fireEvent.click(screen.getByRole('button', { name: 'Start' }));
    await settle();
    expect(screen.getByRole('button', { name: 'Start' })).toBeTruthy();
  });
});

describe('failing timer commands', () => {
  const running = idle({ phase: 'focus', running: true, endsAt: Date.now() + 600000 });
  const paused = idle({ phase: 'focus', running: false, remainingMs: 600000 });
  it.each([
    ['Start', 'focus_start', idle()],
    ['Pause', 'focus_pause', running],
    ['Resume', 'focus_resume', paused],
    ['Reset timer', 'focus_reset', running],
  ])('%s says why it failed and keeps the timer as it was', async (button, command, state) => {
    const { shell } = await openFocus(state);
    shell.on(command, () => {
      throw 'The timer could not be changed.';
    });
    fireEvent.click(screen.getByRole('button', { name: button }));
    await settle();
    expect(shell.callsOf(command)).toHaveLength(1);
    expect(screen.getByRole('alert').textContent).toContain('The timer could not be changed.');
    expect(screen.getByRole('button', { name: button })).toBeTruthy();
  });
});

describe('focus settings', () => {
  it('length fields save rounded values in bounds and go back otherwise', async () => {
    const { shell } = await openFocus();
    const field = screen.getByLabelText('Long break every') as HTMLInputElement;
    for (const [typed, saved] of [['13', undefined], ['1.4', undefined], ['5.6', 6]] as const) {
      shell.calls.length = 0;
      fireEvent.change(field, { target: { value: typed } });
      fireEvent.blur(field);
      await settle();
      const sent = shell.callsOf('update_settings');
      if (saved === undefined) {
        expect(sent).toEqual([]);
        expect(field.value).toBe('4');
      } else {
        expect((sent[0].settings as { longBreakEvery: number }).longBreakEvery).toBe(saved);
        expect(field.value).toBe(String(saved));
      }
    }
  });

  it('turning the timer display off and on restores the last choice; arrows wrap', async () => {
    const { shell } = await openFocus(idle(), { timerDisplay: 'both' });
    const sw = screen.getByRole('switch', { name: 'While a session runs, show the timer' });
    fireEvent.click(sw);
    await settle();
    expect(screen.queryByRole('radiogroup', { name: 'Show the running timer' })).toBeNull();
    fireEvent.click(sw);
    await settle();
    const group = screen.getByRole('radiogroup', { name: 'Show the running timer' });
    expect(within(group).getByRole('radio', { name: /Both/ }).getAttribute('aria-checked')).toBe('true');
    expect(within(group).getAllByRole('radio').map((r) => r.tabIndex)).toEqual([-1, -1, 0]);
    fireEvent.keyDown(within(group).getByRole('radio', { name: /Both/ }), { key: 'ArrowRight' });
    await settle();
    const last = shell.callsOf('update_settings').at(-1)!.settings as { timerDisplay: string };
    expect(last.timerDisplay).toBe('widget');
    expect(document.activeElement).toBe(within(group).getByRole('radio', { name: /^Floating/ }));
  });

  it('names each display card by its label and describes it by its text', async () => {
    await openFocus(idle(), { timerDisplay: 'widget' });
    const group = screen.getByRole('radiogroup', { name: 'Show the running timer' });
    const described = within(group)
      .getAllByRole('radio')
      .map((r) => [r.getAttribute('aria-label'), document.getElementById(r.getAttribute('aria-describedby') ?? '')?.textContent]);
    expect(described).toEqual([
      ['Floating', 'A small timer over every app. Drag it anywhere.'],
      ['Top bar', "The countdown next to Ivlora's icon in the top bar."],
      ['Both', 'Floating timer and the top bar countdown.'],
    ]);
  });

  it('tries do-not-disturb and keeps the button off for 5 s after the answer', async () => {
    const { shell } = await openFocus(idle(), { focusDnd: true });
    const button = screen.getByRole('button', { name: 'Try It' });
    fireEvent.click(button);
    await settle();
    expect(shell.callsOf('dnd_test')).toHaveLength(1);
    expect(screen.getByText('Do Not Disturb is on for 5 seconds. New banners are hidden.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'On for 5 seconds…' }).hasAttribute('disabled')).toBe(true);
  });

  it('shows a failed test as an error and asks for the status again', async () => {
    const { shell } = await openFocus(idle(), { focusDnd: true });
    shell.on('dnd_test', () => {
      throw "Couldn't change notifications. This works on GNOME desktops.";
    });
    const before = shell.callsOf('dnd_status').length;
    fireEvent.click(screen.getByRole('button', { name: 'Try It' }));
    await settle();
    expect(screen.getByRole('alert').textContent).toContain("Couldn't change notifications.");
    expect(shell.callsOf('dnd_status').length).toBe(before + 1);
  });
});
