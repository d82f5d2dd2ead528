import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, render } from '@testing-library/react';
import { applyTheme, resolveTheme, useTheme } from '../src/vocabulary/theme';
import { setMedia } from './setup';

const root = document.documentElement;

describe('resolveTheme', () => {
  it('follows the desktop for "system" and passes other values through', () => {
    expect(resolveTheme('system')).toBe('light');
    setMedia({ dark: true });
    expect(resolveTheme('system')).toBe('dark');
    expect(resolveTheme('light')).toBe('light');
    expect(resolveTheme('dark')).toBe('dark');
  });
});

describe('useTheme', () => {
  function Probe({ setting }: { setting: string }) {
    return <span>{useTheme(setting)}</span>;
  }

  it('follows a change of the desktop preference while the setting is "system"', () => {
    const { container, rerender } = render(<Probe setting="system" />);
    expect(container.textContent).toBe('light');
    act(() => setMedia({ dark: true }));
    expect(container.textContent).toBe('dark');
    rerender(<Probe setting="light" />);
    expect(container.textContent).toBe('light');
  });

  it('switching to "system" draws the desktop preference at once, even one that changed meanwhile', () => {
    const drawn: string[] = [];
    function Recorder({ setting }: { setting: string }) {
      const theme = useTheme(setting);
      drawn.push(theme);
      return null;
    }
    const { rerender } = render(<Recorder setting="light" />);
    // The desktop turns dark while the setting does not follow it.
    act(() => setMedia({ dark: true }));
    drawn.length = 0;
    rerender(<Recorder setting="system" />);
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.every((t) => t === 'dark')).toBe(true);
  });
});

describe('applyTheme', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.runOnlyPendingTimers();
  });

  it('never fades the first time, and sets the given properties', () => {
    applyTheme('dark', { '--accent': '#123456' });
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(root.style.getPropertyValue('--accent')).toBe('#123456');
    expect(root.classList.contains('theme-fade')).toBe(false);
  });

  it('fades a switch for 450 ms, and a second switch restarts the time', () => {
    applyTheme('light');
    applyTheme('dark');
    expect(root.classList.contains('theme-fade')).toBe(true);
    vi.advanceTimersByTime(300);
    applyTheme('light');
    vi.advanceTimersByTime(300);
    expect(root.classList.contains('theme-fade')).toBe(true);
    vi.advanceTimersByTime(150);
    expect(root.classList.contains('theme-fade')).toBe(false);
  });

  it('does not fade when the theme stays the same', () => {
    applyTheme('dark');
    applyTheme('dark');
    expect(root.classList.contains('theme-fade')).toBe(false);
  });

  it('switches without a fade when the user asked for less motion', () => {
    setMedia({ reducedMotion: true });
    applyTheme('light');
    applyTheme('dark');
    expect(root.getAttribute('data-theme')).toBe('dark');
    expect(root.classList.contains('theme-fade')).toBe(false);
  });
});
