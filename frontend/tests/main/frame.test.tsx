// The main window's frame: start, failure, routes and what blocks them.
import { act, fireEvent, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { readAtStart } from '../../src/main/frame/startReads';
import { mainShell, mountMain, settle } from './fixtures';

const READS = ['bootstrap', 'list_reminders', 'agenda_today', 'get_stats', 'list_categories'];
const reads = (commands: string[]) => commands.filter((c) => READS.includes(c));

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

  it('takes the reads sent as the page started for its start and first reload, and draws them at once', async () => {
    const shell = mainShell({ reminders: [], agenda: [] });
    // Held, so that the lists and bootstrap answer while nothing is drawn yet.
    const held = shell.hold('agenda_today');
    readAtStart();
    expect(reads(shell.commands()).sort()).toEqual([...READS].sort());
    const { container } = await mountMain(shell);
    expect(container.textContent).toBe('');
    held[0].resolve([]);
    shell.release('agenda_today');
    await settle();
    expect(screen.getByRole('main', { name: 'Today' })).toBeTruthy();
    // Nothing was read twice.
    expect(reads(shell.commands()).sort()).toEqual([...READS].sort());
  });

  it('reads the lists again on mount when the reads at start could not get them', async () => {
    let failing = true;
    const shell = mainShell().on('list_reminders', () => {
      if (failing) throw 'busy';
      return [];
    });
    readAtStart();
    failing = false;
    await mountMain(shell);
    expect(screen.getByRole('main', { name: 'Today' })).toBeTruthy();
    expect(reads(shell.commands()).filter((c) => c === 'list_reminders')).toHaveLength(2);
    expect(reads(shell.commands()).filter((c) => c === 'bootstrap')).toHaveLength(1);
  });
});

describe('screen entry', () => {
  const frame = () => act(() => new Promise<void>((done) => requestAnimationFrame(() => done())));
  const screenBox = () => document.querySelector('.main-area > .screen')!;

  it('shows the screen the window opens on with its first frame, and fades a new one in two frames later', async () => {
    await mountMain();
    expect(screenBox().classList.contains('screen-in')).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: /Progress/ }));
    expect(screenBox().classList.contains('screen-in')).toBe(false);
    await frame();
    await frame();
    expect(screenBox().classList.contains('screen-in')).toBe(true);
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
