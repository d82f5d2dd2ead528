// The shared state and the shell around the screens, against the fake shell.
import { act, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { eventNames } from '../../src/lib/bridge';
import type { Settings } from '../../src/lib/types';
import type { ScreenProps } from '../../src/main/frame/nav';
import { useStore } from '../../src/main/frame/store';
import type { EditorArgs } from '../../src/main/frame/editor';
import { clockMidMinute, makeReminder, makeSettings, mainShell, mountMain, settle } from './fixtures';

const undoCount = { made: 0, runs: 0 };
const todayRenders = { count: 0 };
const ran: { result?: unknown } = {};

// The screens are stand-ins that reach the frame the way real ones do.
vi.mock('../../src/main/reminders/RemindersScreen', () => ({
  RemindersScreen: ({ nav }: ScreenProps) => (
    <div>
      <span data-testid="filter">{String(nav.filter)}</span>
      <button type="button" onClick={() => nav.setFilter(3)}>
        Only type 3
      </button>
    </div>
  ),
}));
vi.mock('../../src/main/today/TodayScreen', () => ({
  TodayScreen: () => {
    const store = useStore();
    todayRenders.count++;
    return (
      <div>
        <span data-testid="quiet">{`${store.settings.quietEnabled} ${store.settings.quietStart}`}</span>
        <span data-testid="count">{store.reminders.length}</span>
        <span data-testid="colors">
          {[
            store.colorOf({ gradientId: '', categoryId: 2 }),
            store.colorOf({ gradientId: null, categoryId: null }),
            store.colorOf({ gradientId: 'coral', categoryId: 2 }),
            store.colorOf({ gradientId: null, categoryId: 99 }),
            store.categoryById(null)?.name ?? '-',
            store.categoryById(2)?.name,
          ].join(' ')}
        </span>
        <button type="button" onClick={() => void store.updateSettings({ quietEnabled: true })}>
          quiet on
        </button>
        <button type="button" onClick={() => void store.updateSettings({ quietStart: '21:00' })}>
          quiet at nine
        </button>
        <span data-testid="quiet-end">{store.settings.quietEnd}</span>
        <button type="button" onClick={() => void store.updateSettings({ quietEnd: '06:00' })}>
          quiet till six
        </button>
        <button
          type="button"
          onClick={() => void store.run(Promise.reject('That reminder no longer exists.'))}
        >
          fail
        </button>
        <button type="button" onClick={() => store.toast(`Deleted ${++undoCount.made}`, 'info', { label: 'Undo', run: () => undoCount.runs++ })}>
          delete
        </button>
        <button type="button" onClick={() => void store.run(Promise.resolve(null), 'Saved.').then((r) => (ran.result = r))}>
          save
        </button>
      </div>
    );
  },
}));
vi.mock('../../src/main/editor/ReminderEditor', () => ({
  ReminderEditor: ({ args }: { args: EditorArgs }) => <div data-testid="editor">{JSON.stringify(args)}</div>,
}));

const key = (k: string, mods: KeyboardEventInit = { ctrlKey: true }) =>
  act(() => {
    fireEvent.keyDown(window, { key: k, ...mods });
  });

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  localStorage.clear();
});

describe('shortcuts', () => {
  it('move between screens; Ctrl+2 resets the type filter', async () => {
    await mountMain();
    await key('2');
    fireEvent.click(screen.getByRole('button', { name: 'Only type 3' }));
    expect(screen.getByTestId('filter').textContent).toBe('3');
    await key('3');
    expect(screen.getByRole('main', { name: 'Focus' })).toBeTruthy();
    await key('2');
    expect(screen.getByTestId('filter').textContent).toBe('all');
    await key('5');
    expect(screen.getByRole('main', { name: 'Settings' })).toBeTruthy();
    await key('4', { metaKey: true });
    expect(screen.getByRole('main', { name: 'Progress' })).toBeTruthy();
    await key('1', { ctrlKey: true, altKey: true });
    expect(screen.getByRole('main', { name: 'Progress' })).toBeTruthy();
    await key(',');
    expect(screen.getByRole('main', { name: 'Settings' })).toBeTruthy();
  });

  it('Ctrl+N opens a new reminder, in the filtered type on Reminders', async () => {
    await mountMain();
    await key('N');
    expect(screen.getByTestId('editor').textContent).toBe('{}');
    await key('2');
    fireEvent.click(screen.getByRole('button', { name: 'Only type 3' }));
    await key('n');
    expect(screen.getByTestId('editor').textContent).toBe('{"categoryId":3}');
  });

  it.each([
    ['Ctrl+4', () => key('4'), 'Progress'],
    ['Ctrl+,', () => key(','), 'Settings'],
    ['Ctrl+2', () => key('2'), 'Reminders'],
    [
      'the top bar',
      () =>
        act(() => {
          fireEvent.click(screen.getByRole('button', { name: /^Focus/ }));
        }),
      'Focus',
    ],
  ])('a screen reached with %s opens at its top, not where the last one was scrolled', async (_, go, name) => {
    await mountMain();
    const scrolled = screen.getByRole('main', { name: 'Today' });
    scrolled.scrollTop = 79;
    await go();
    const main = screen.getByRole('main', { name });
    expect(main.scrollTop).toBe(0);
  });

  it('Ctrl+W asks the back end to close the window, and suppresses the default', async () => {
    const { shell } = await mountMain();
    const event = new KeyboardEvent('keydown', { key: 'w', ctrlKey: true, cancelable: true });
    act(() => {
      window.dispatchEvent(event);
    });
    expect(event.defaultPrevented).toBe(true);
    expect(shell.commands()).toContain('hide_main');
  });
});

describe('focus rings', () => {
  // Shift+Tab reaches the page as the webview reports it: an "Unidentified" key whose code is Tab.
  it.each([
    ['Tab', { key: 'Tab', code: 'Tab' }],
    ['Shift+Tab', { key: 'Unidentified', code: 'Tab', shiftKey: true }],
  ])('go after a pointer press and show again after %s', async (_name, init) => {
    await mountMain();
    const root = document.documentElement;
    fireEvent.pointerDown(document.body);
    expect(root.dataset.nav).toBe('pointer');
    fireEvent.keyDown(document.body, init);
    expect(root.dataset.nav).toBe('key');
  });
});

describe('usage consent', () => {
  it('blocks the window until a choice is made, then stores it', async () => {
    const shell = mainShell({ settings: { usageChoice: 'unset' } });
    await mountMain(shell);
    const dialog = screen.getByRole('dialog', { name: 'Help make Ivlora better' });
    expect(screen.queryByRole('button', { name: 'Close' })).toBeNull();
    // Nothing behind it is reachable: no shortcut, no Escape, no backdrop.
    await key('2');
    expect(screen.getByRole('main', { name: 'Today', hidden: true })).toBeTruthy();
    await key('n');
    expect(screen.queryByTestId('editor')).toBeNull();
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.mouseDown(dialog.parentElement!);
    expect(screen.getByRole('dialog')).toBe(dialog);
    expect(document.querySelector('.shell')!.hasAttribute('inert')).toBe(true);

    fireEvent.click(screen.getByRole('button', { name: 'Allow' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(shell.callsOf('update_settings').at(-1)).toMatchObject({ settings: { usageChoice: 'on' } });
    await key('2');
    expect(screen.getByRole('main', { name: 'Reminders' })).toBeTruthy();
  });

  it('waits for the welcome letter first', async () => {
    await mountMain(mainShell({ settings: { usageChoice: 'unset', welcomeShown: false } }));
    expect(screen.queryByRole('dialog', { name: 'Help make Ivlora better' })).toBeNull();
  });
});

describe('shared state', () => {
  it('reloads once, 120 ms after the last of a burst of data changes', async () => {
    vi.useFakeTimers();
    const { shell } = await mountMain();
    const reloads = () => shell.callsOf('list_reminders').length;
    expect(reloads()).toBe(1);
    for (let i = 0; i < 5; i++) {
      act(() => shell.emit(eventNames.dataChanged));
      await act(async () => {
        vi.advanceTimersByTime(50);
      });
    }
    expect(reloads()).toBe(1);
    await act(async () => {
      vi.advanceTimersByTime(70);
    });
    expect(reloads()).toBe(2);
    expect(shell.callsOf('get_stats').at(-1)).toEqual({ days: 7 });
    await act(async () => {
      vi.advanceTimersByTime(60_000);
    });
    expect(reloads()).toBe(3);
  });

  it('draws nothing again when a reload brings what is shown, and takes a changed list', async () => {
    const shell = mainShell({ reminders: [makeReminder({ id: 1 })] });
    await mountMain(shell);
    await settle();
    const renders = todayRenders.count;
    const journeys = shell.callsOf('journey').length;
    const reload = async () => {
      act(() => {
        document.dispatchEvent(new Event('visibilitychange'));
      });
      await settle();
    };
    await reload();
    expect(shell.callsOf('list_reminders').length).toBeGreaterThan(1);
    expect(todayRenders.count).toBe(renders);
    // The letters read the journey again only when the reminders changed.
    expect(shell.callsOf('journey').length).toBe(journeys);

    shell.on('list_reminders', () => [makeReminder({ id: 1 }), makeReminder({ id: 2, title: 'Stretch' })]);
    await reload();
    expect(screen.getByTestId('count').textContent).toBe('2');
    expect(todayRenders.count).toBeGreaterThan(renders);
    expect(shell.callsOf('journey').length).toBe(journeys + 1);
  });

  it('keeps the lists when one of the four reads fails, and says why', async () => {
    const shell = mainShell({ reminders: [] });
    await mountMain(shell);
    shell.on('agenda_today', () => {
      throw 'The agenda could not be read.';
    });
    shell.on('list_reminders', () => [{ id: 9 }]);
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await settle();
    expect(screen.getByTestId('count').textContent).toBe('0');
    expect(screen.getByRole('alert').textContent).toContain('The agenda could not be read.');
  });

  it('merges settings changes made one after the other', async () => {
    const { shell } = await mountMain();
    fireEvent.click(screen.getByRole('button', { name: 'quiet on' }));
    fireEvent.click(screen.getByRole('button', { name: 'quiet at nine' }));
    await settle();
    const sent = shell.callsOf('update_settings').map((a) => a.settings);
    expect(sent[1]).toMatchObject({ quietEnabled: true, quietStart: '21:00' });
    expect(screen.getByTestId('quiet').textContent).toBe('true 21:00');
  });

  it('keeps every change when replies and events land between them', async () => {
    const { shell } = await mountMain();
    const held = shell.hold('update_settings');
    const sent = () => shell.callsOf('update_settings').map((a) => a.settings as Settings);
    fireEvent.click(screen.getByRole('button', { name: 'quiet on' }));
    fireEvent.click(screen.getByRole('button', { name: 'quiet at nine' }));
    await settle();
    // The first change is saved: the back end tells every window, then answers.
    act(() => shell.emit(eventNames.settingsChanged, sent()[0]));
    await act(async () => held[0].resolve(sent()[0]));
    await settle();
    expect(screen.getByTestId('quiet').textContent).toBe('true 21:00');
    fireEvent.click(screen.getByRole('button', { name: 'quiet till six' }));
    // The rest are answered as the back end would, one after the other.
    for (let i = 1; i < held.length; i++) {
      await act(async () => held[i].resolve(sent()[i]));
      await settle();
    }
    expect(sent().at(-1)).toMatchObject({ quietEnabled: true, quietStart: '21:00', quietEnd: '06:00' });
    expect(screen.getByTestId('quiet').textContent).toBe('true 21:00');
    expect(screen.getByTestId('quiet-end').textContent).toBe('06:00');
  });

  it('a failed change is taken back and reported; the change after it is saved alone', async () => {
    const { shell } = await mountMain();
    const held = shell.hold('update_settings');
    const sent = () => shell.callsOf('update_settings').map((a) => a.settings as Settings);
    fireEvent.click(screen.getByRole('button', { name: 'quiet on' }));
    fireEvent.click(screen.getByRole('button', { name: 'quiet at nine' }));
    await settle();
    expect(screen.getByTestId('quiet').textContent).toBe('true 21:00');
    await act(async () => held[0].reject('The settings could not be saved.'));
    await settle();
    // The refused change is gone from the screen; the later one stays, on its way.
    expect(screen.getByTestId('quiet').textContent).toBe('false 21:00');
    expect(screen.getByRole('alert').textContent).toContain('The settings could not be saved.');
    expect(held).toHaveLength(2);
    expect(sent()[1]).toMatchObject({ quietEnabled: false, quietStart: '21:00' });
    await act(async () => held[1].resolve(sent()[1]));
    await settle();
    expect(screen.getByTestId('quiet').textContent).toBe('false 21:00');
    expect(screen.getAllByRole('alert')).toHaveLength(1);
  });

  it('shows the stored settings again when a change fails', async () => {
    const shell = mainShell();
    let stored = makeSettings();
    shell
      .on('update_settings', () => {
        // What is stored changed another way while this change failed.
        stored = makeSettings({ quietStart: '23:00' });
        throw 'The settings could not be saved.';
      })
      .on('get_settings', () => stored);
    await mountMain(shell);
    fireEvent.click(screen.getByRole('button', { name: 'quiet on' }));
    expect(screen.getByTestId('quiet').textContent).toBe('true 22:00');
    await settle();
    expect(screen.getByTestId('quiet').textContent).toBe('false 23:00');
    expect(screen.getByRole('alert').textContent).toContain('The settings could not be saved.');
  });

  it('colours an item by its own gradient, else its category, else lilac', async () => {
    await mountMain();
    expect(screen.getByTestId('colors').textContent).toBe('sky lilac coral lilac - Hydration');
  });

  it('goes back to the last saved settings when neither saving nor reading works', async () => {
    const shell = mainShell();
    const refuse = () => {
      throw 'The database is locked.';
    };
    shell.on('update_settings', refuse).on('get_settings', refuse);
    await mountMain(shell);
    act(() => shell.emit(eventNames.settingsChanged, makeSettings({ quietStart: '20:30' })));
    fireEvent.click(screen.getByRole('button', { name: 'quiet on' }));
    expect(screen.getByTestId('quiet').textContent).toBe('true 20:30');
    await settle();
    expect(screen.getByTestId('quiet').textContent).toBe('false 20:30');
    expect(screen.getAllByRole('alert')).toHaveLength(1);
  });

  it('shows a settings change made between the start and its subscriptions', async () => {
    const shell = mainShell();
    // The start read the settings before the change; no event reaches a page that is not yet listening.
    shell.on('get_settings', () => makeSettings({ quietEnabled: true, quietStart: '20:15' }));
    await mountMain(shell);
    expect(screen.getByTestId('quiet').textContent).toBe('true 20:15');
  });

  it('keeps a change made before the start\'s own read of the settings is answered', async () => {
    const shell = mainShell();
    const reads = shell.hold('get_settings');
    const sends = shell.hold('update_settings');
    await mountMain(shell);
    fireEvent.click(screen.getByRole('button', { name: 'quiet on' }));
    await settle();
    // The read left before the change; its answer is older than the change's.
    await act(async () => reads[0].resolve(makeSettings()));
    await act(async () => sends[0].resolve(shell.callsOf('update_settings')[0].settings));
    await settle();
    expect(screen.getByTestId('quiet').textContent).toBe('true 22:00');
  });

  it('takes settings from the change event without reloading', async () => {
    clockMidMinute();
    const { shell } = await mountMain();
    act(() => shell.emit(eventNames.settingsChanged, makeSettings({ quietEnabled: true, quietStart: '20:15' })));
    expect(screen.getByTestId('quiet').textContent).toBe('true 20:15');
    expect(shell.callsOf('list_reminders')).toHaveLength(1);
  });

  it('turns a failed command into an error toast that goes after 5.2 s', async () => {
    vi.useFakeTimers();
    await mountMain();
    fireEvent.click(screen.getByRole('button', { name: 'fail' }));
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('That reminder no longer exists.');
    await act(async () => {
      vi.advanceTimersByTime(5199);
    });
    expect(screen.queryByRole('alert')).not.toBeNull();
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('keeps three toasts, newest in front, and runs an action once', async () => {
    vi.useFakeTimers();
    undoCount.made = 0;
    undoCount.runs = 0;
    await mountMain();
    for (let i = 0; i < 4; i++) fireEvent.click(screen.getByRole('button', { name: 'delete' }));
    const toasts = screen.getAllByRole('status');
    expect(toasts.map((t) => t.textContent)).toEqual(['Deleted 4Undo', 'Deleted 3Undo', 'Deleted 2Undo']);
    // Only the front toast's action is on the Tab path.
    expect(screen.getAllByRole('button', { name: 'Undo' }).map((b) => b.tabIndex)).toEqual([0, -1, -1]);
    fireEvent.click(screen.getAllByRole('button', { name: 'Undo' })[0]);
    expect(undoCount.runs).toBe(1);
    expect(screen.getAllByRole('status')).toHaveLength(2);
    await act(async () => {
      vi.advanceTimersByTime(6499);
    });
    expect(screen.getAllByRole('status')).toHaveLength(2);
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(screen.queryAllByRole('status')).toHaveLength(0);
  });

  it('draws the toast stack, not the screens, when a toast comes and goes', async () => {
    vi.useFakeTimers();
    await mountMain();
    const renders = todayRenders.count;
    fireEvent.click(screen.getByRole('button', { name: 'delete' }));
    expect(screen.getAllByRole('status')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(screen.queryAllByRole('status')).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'delete' }));
    await act(async () => {
      vi.advanceTimersByTime(6500);
    });
    expect(screen.queryAllByRole('status')).toHaveLength(0);
    expect(todayRenders.count).toBe(renders);
  });

  it('moves the toasts above the footer of a dialog that opens under them, and back when it closes', async () => {
    await mountMain();
    fireEvent.click(screen.getByRole('button', { name: 'delete' }));
    const stack = document.querySelector<HTMLElement>('.toast-stack')!;
    expect(stack.style.bottom).toBe('20px');
    // A dialog as the shared one draws it, its footer 120 px above the
    // window's bottom edge.
    const backdrop = document.createElement('div');
    backdrop.className = 'modal-backdrop';
    backdrop.innerHTML = '<div class="modal"><div class="modal-body"></div><footer class="modal-foot"></footer></div>';
    const footer = backdrop.querySelector('footer')!;
    footer.getBoundingClientRect = () => ({ top: window.innerHeight - 120 }) as DOMRect;
    const frame = () => act(() => new Promise<void>((done) => requestAnimationFrame(() => done())));
    document.body.appendChild(backdrop);
    await frame();
    expect(stack.style.bottom).toBe('132px');
    backdrop.remove();
    await frame();
    expect(stack.style.bottom).toBe('20px');
  });

  it('counts a null answer as success, with its text as a short toast', async () => {
    vi.useFakeTimers();
    await mountMain();
    ran.result = undefined;
    fireEvent.click(screen.getByRole('button', { name: 'save' }));
    await settle();
    expect(ran.result).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('Saved.');
    await act(async () => {
      vi.advanceTimersByTime(2800);
    });
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('releases its listeners when it goes away', async () => {
    const { shell, unmount } = await mountMain();
    expect(shell.listeners.size).toBeGreaterThan(0);
    unmount();
    await settle();
    expect(shell.listeners.size).toBe(0);
  });
});

describe('first launch', () => {
  it('leaves the tour pending, and keeps an earlier answer', async () => {
    await mountMain(mainShell({ settings: { welcomeShown: false } }));
    expect(localStorage.getItem('ivlora-tour')).toBe('pending');
  });

  it('leaves an earlier tour answer alone', async () => {
    localStorage.setItem('ivlora-tour', 'done');
    await mountMain(mainShell({ settings: { welcomeShown: false } }));
    expect(localStorage.getItem('ivlora-tour')).toBe('done');
  });

  it('does not offer the tour to someone already welcomed', async () => {
    await mountMain();
    expect(localStorage.getItem('ivlora-tour')).toBeNull();
  });
});

describe('window dragging', () => {
  it('starts from the top band itself, never from a control in it', async () => {
    const { shell } = await mountMain();
    const band = document.querySelector('header.topbar')!;
    fireEvent.mouseDown(screen.getByRole('button', { name: 'New reminder' }), { button: 0 });
    fireEvent.mouseDown(screen.getByRole('navigation', { name: 'Main' }).querySelector('button')!, { button: 0 });
    expect(shell.dragStarts).toBe(0);
    fireEvent.mouseDown(band, { button: 2 });
    expect(shell.dragStarts).toBe(0);
    fireEvent.mouseDown(band, { button: 0 });
    fireEvent.mouseDown(screen.getByText('Ivlora', { selector: '.brand-name' }), { button: 0 });
    await settle();
    expect(shell.dragStarts).toBe(2);
  });

  it('never starts from a letter opened from the band', async () => {
    const { shell } = await mountMain(mainShell({ settings: { welcomeShown: false } }));
    const letter = screen.getByRole('dialog', { name: 'A message from Ivlora' });
    fireEvent.mouseDown(within(letter).getByText("Hi, I'm Ivlora"), { button: 0 });
    fireEvent.mouseDown(letter.parentElement!, { button: 0 });
    await settle();
    expect(shell.dragStarts).toBe(0);
  });
});

describe('dnd failures', () => {
  it('show as error toasts', async () => {
    const { shell } = await mountMain();
    act(() => shell.emit(eventNames.dndFailed, 'Do Not Disturb could not be turned on.'));
    expect(screen.getByRole('alert').textContent).toBe('Do Not Disturb could not be turned on.');
  });
});
