// The main window's frame: start, failure, routes and what blocks them.
import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { mainShell, mountMain } from './fixtures';

describe('start', () => {
  it('draws the top bar and Today once bootstrap answered', async () => {
    await mountMain();
    expect(screen.getByRole('navigation', { name: 'Main' })).toBeTruthy();
    expect(screen.getByRole('main', { name: 'Today' })).toBeTruthy();
  });

  it('shows only the failure screen when bootstrap fails', async () => {
    const shell = mainShell().on('bootstrap', () => {
      throw 'The data file is damaged.';
    });
    await mountMain(shell);
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain('Ivlora could not start');
    expect(alert.textContent).toContain('The data file is damaged.');
    expect(screen.queryByRole('navigation')).toBeNull();
    expect(shell.commands()).toEqual(['bootstrap']);
  });
});

describe('top bar navigation', () => {
  it('moves between screens and names the main area after them', async () => {
    await mountMain();
    fireEvent.click(screen.getByRole('button', { name: /Progress/ }));
    expect(screen.getByRole('main', { name: 'Progress' })).toBeTruthy();
    expect(location.hash).toBe('#/progress');
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(screen.getByRole('main', { name: 'Settings' })).toBeTruthy();
    await act(async () => {});
  });
});
