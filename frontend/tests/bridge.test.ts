import { describe, expect, it } from 'vitest';
import {
  GENERIC_ERROR_TEXT,
  artIconUrl,
  errorText,
  eventNames,
  illustrationUrl,
  ipcCommands,
  listenEvent,
  releaseEvent,
} from '../src/lib/bridge';
import { pictureNames } from '../src/lib/pictures';
import { deferred, installShell } from './fakeShell';

describe('command wrappers', () => {
  const settings = { theme: 'dark' } as never;
  const input = { title: 'Drink water' } as never;
  // wrapper call, command name, argument object as the back end must see it
  const cases: Array<[string, () => Promise<unknown>, string, Record<string, unknown>]> = [
    ['stats without argument', () => ipcCommands.stats(), 'get_stats', { days: 7 }],
    ['stats with 30 days', () => ipcCommands.stats(30), 'get_stats', { days: 30 }],
    ['recentHistory without argument', () => ipcCommands.recentHistory(), 'recent_history', { limit: 30 }],
    ['recentHistory with 200', () => ipcCommands.recentHistory(200), 'recent_history', { limit: 200 }],
    [
      'notifyAction without minutes',
      () => ipcCommands.notifyAction('h12', 'dismiss'),
      'notify_action',
      { key: 'h12', action: 'dismiss' },
    ],
    [
      'notifyAction with minutes',
      () => ipcCommands.notifyAction('h12', 'snooze', 15),
      'notify_action',
      { key: 'h12', action: 'snooze', minutes: 15 },
    ],
    ['focusStart without minutes', () => ipcCommands.focusStart('focus'), 'focus_start', { phase: 'focus' }],
    [
      'previewNotification with only a gradient',
      () => ipcCommands.previewNotification('mint'),
      'preview_notification',
      { gradientId: 'mint' },
    ],
    ['quit', () => ipcCommands.quit(), 'quit_app', {}],
    ['bootstrap', () => ipcCommands.bootstrap(), 'bootstrap', {}],
    ['agendaRange', () => ipcCommands.agendaRange('2026-12-01', 7), 'agenda_range', { start: '2026-12-01', days: 7 }],
    ['setReminderEnabled', () => ipcCommands.setReminderEnabled(4, false), 'set_reminder_enabled', { id: 4, enabled: false }],
    ['updateSettings', () => ipcCommands.updateSettings(settings), 'update_settings', { settings }],
    ['saveReminder', () => ipcCommands.saveReminder(input), 'save_reminder', { input }],
    ['importData', () => ipcCommands.importData('{}'), 'import_data', { json: '{}' }],
    ['listReminders', () => ipcCommands.listReminders(), 'list_reminders', {}],
    ['deleteReminder', () => ipcCommands.deleteReminder(4), 'delete_reminder', { id: 4 }],
    ['previewReminder', () => ipcCommands.previewReminder(4), 'preview_reminder', { id: 4 }],
    [
      'previewNotification with every field',
      () => ipcCommands.previewNotification('mint', 'Stretch', 'Up you get', 'leaf', 'Move'),
      'preview_notification',
      { gradientId: 'mint', title: 'Stretch', body: 'Up you get', icon: 'leaf', category: 'Move' },
    ],
    ['listCategories', () => ipcCommands.listCategories(), 'list_categories', {}],
    ['saveCategory', () => ipcCommands.saveCategory(input), 'save_category', { input }],
    ['deleteCategory', () => ipcCommands.deleteCategory(2), 'delete_category', { id: 2 }],
    ['agendaToday', () => ipcCommands.agendaToday(), 'agenda_today', {}],
    ['journey', () => ipcCommands.journey(), 'journey', {}],
    ['getSettings', () => ipcCommands.getSettings(), 'get_settings', {}],
    ['togglePause', () => ipcCommands.togglePause(), 'toggle_pause', {}],
    ['pause', () => ipcCommands.pause('1h'), 'pause', { length: '1h' }],
    ['notifyPeek', () => ipcCommands.notifyPeek(), 'notify_peek', {}],
    ['notifyAll', () => ipcCommands.notifyAll('snooze'), 'notify_all', { action: 'snooze' }],
    ['dndStatus', () => ipcCommands.dndStatus(), 'dnd_status', {}],
    ['dndOpenSetup', () => ipcCommands.dndOpenSetup(), 'dnd_open_setup', {}],
    ['dndTest', () => ipcCommands.dndTest(), 'dnd_test', {}],
    ['contactDeveloper', () => ipcCommands.contactDeveloper('copy'), 'contact_developer', { via: 'copy' }],
    ['crashNotes', () => ipcCommands.crashNotes(), 'crash_notes', {}],
    ['crashNotesClear', () => ipcCommands.crashNotesClear(), 'crash_notes_clear', {}],
    ['openSupport', () => ipcCommands.openSupport(), 'open_support', {}],
    ['updateStatus', () => ipcCommands.updateStatus(), 'update_status', {}],
    ['updateCheck', () => ipcCommands.updateCheck(), 'update_check', {}],
    ['updateInstall', () => ipcCommands.updateInstall(), 'update_install', {}],
    ['focusGet', () => ipcCommands.focusGet(), 'focus_get', {}],
    ['focusStart with minutes', () => ipcCommands.focusStart('long_break', 20), 'focus_start', { phase: 'long_break', minutes: 20 }],
    ['focusPause', () => ipcCommands.focusPause(), 'focus_pause', {}],
    ['focusResume', () => ipcCommands.focusResume(), 'focus_resume', {}],
    ['focusReset', () => ipcCommands.focusReset(), 'focus_reset', {}],
    ['exportData', () => ipcCommands.exportData(), 'export_data', {}],
    ['clearHistory', () => ipcCommands.clearHistory(), 'clear_history', {}],
    ['resetAll', () => ipcCommands.resetAll(), 'reset_all', {}],
    ['hideMain', () => ipcCommands.hideMain(), 'hide_main', {}],
    ['notifyMounted', () => ipcCommands.notifyMounted(), 'notify_mounted', {}],
    ['notifyCurrent', () => ipcCommands.notifyCurrent(), 'notify_current', {}],
    ['notifyLayout', () => ipcCommands.notifyLayout(212), 'notify_layout', { height: 212 }],
  ];

  it.each(cases)('%s', async (_name, call, command, args) => {
    const shell = installShell();
    await call();
    expect(shell.calls).toEqual([{ command, args }]);
    // Absent keys must be truly absent, not present as undefined.
    expect(Object.keys(shell.calls[0].args).sort()).toEqual(Object.keys(args).sort());
  });

  it('has one wrapper for each command a page calls', () => {
    expect(Object.keys(ipcCommands)).toHaveLength(46);
    // and the table above reaches every one of them
    expect(new Set(cases.map((c) => c[2])).size).toBe(46);
  });

  it('returns the reply unchanged and passes the rejection text through', async () => {
    const shell = installShell();
    const reply = { phase: 'focus' };
    shell.on('focus_get', () => reply);
    shell.on('delete_reminder', () => {
      throw 'That reminder no longer exists.';
    });
    await expect(ipcCommands.focusGet()).resolves.toBe(reply);
    await expect(ipcCommands.deleteReminder(3)).rejects.toBe('That reminder no longer exists.');
  });

  it('rejects instead of throwing when no shell is there', async () => {
    const p = ipcCommands.getSettings();
    await expect(p).rejects.toBeInstanceOf(Error);
  });
});

describe('event names', () => {
  it('are the names the back end emits', () => {
    expect(eventNames).toEqual({
      dataChanged: 'pavix://data-changed',
      settingsChanged: 'pavix://settings-changed',
      focusChanged: 'pavix://focus-changed',
      dndFailed: 'dnd-failed',
      update: 'pavix://update',
      notifyChanged: 'notify://changed',
    });
  });
});

describe('listenEvent', () => {
  it('hands the payload to the callback until unsubscribed', async () => {
    const shell = installShell();
    const got: unknown[] = [];
    const off = await listenEvent(eventNames.settingsChanged, (p) => got.push(p));
    shell.emit(eventNames.settingsChanged, { theme: 'dark' });
    shell.emit(eventNames.dataChanged, null);
    await off();
    shell.emit(eventNames.settingsChanged, { theme: 'light' });
    expect(got).toEqual([{ theme: 'dark' }]);
    expect(shell.unlistened).toEqual([{ event: eventNames.settingsChanged, id: 1 }]);
  });

  it('still removes a subscription torn down before the listen request answered', async () => {
    const shell = installShell();
    const gate = deferred<void>();
    shell.listenGate = gate.promise;
    const got: unknown[] = [];
    const pending = listenEvent(eventNames.notifyChanged, (p) => got.push(p));
    releaseEvent(pending); // the view goes away at once
    expect(shell.unlistened).toEqual([]);
    gate.resolve();
    await pending;
    await Promise.resolve();
    await Promise.resolve();
    expect(shell.unlistened).toEqual([{ event: eventNames.notifyChanged, id: 1 }]);
    shell.emit(eventNames.notifyChanged, 'late');
    expect(got).toEqual([]);
  });

  it('delivers nothing once teardown has begun, even before the shell drops the id', async () => {
    const shell = installShell();
    const got: unknown[] = [];
    const off = await listenEvent(eventNames.focusChanged, (p) => got.push(p));
    const handler = [...shell.listeners.values()][0].handler;
    const done = off();
    handler('in between');
    await done;
    expect(got).toEqual([]);
  });
});

describe('errorText', () => {
  it.each([
    ['a string reason unchanged', 'Give the reminder a title.', 'Give the reminder a title.'],
    ['an empty string', '', ''],
    ['an Error', new Error('x'), 'x'],
    ['an object with a message', { message: 'disk full' }, 'disk full'],
    ['null', null, GENERIC_ERROR_TEXT],
    ['undefined', undefined, GENERIC_ERROR_TEXT],
    ['an empty object', {}, GENERIC_ERROR_TEXT],
    ['a number', 42, GENERIC_ERROR_TEXT],
    ['an object whose message is not text', { message: 7 }, GENERIC_ERROR_TEXT],
  ])('%s', (_name, reason, text) => {
    expect(errorText(reason)).toBe(text);
  });

  it('has the generic text the user sees', () => {
    expect(GENERIC_ERROR_TEXT).toBe(
      "Ivlora couldn't finish that. Try again, and restart Ivlora if it keeps happening.",
    );
  });
});

describe('picture URLs', () => {
  it('knows all 34 named pictures', () => {
    expect(pictureNames).toHaveLength(34);
    for (const name of pictureNames) expect(illustrationUrl(name)).toBeTruthy();
  });

  it.each([
    ['an empty id', '', undefined],
    ['a line icon without a picture', 'brain', undefined],
    ['an unknown id', 'no-such-icon', undefined],
  ])('artIconUrl of %s gives nothing', (_name, id, url) => {
    expect(artIconUrl(id)).toBe(url);
  });

  it('gives the inline picture for receipt', () => {
    expect(artIconUrl('receipt')).toMatch(/^data:image\/webp;base64,/);
  });

  it('gives the asset URL of icon-bell for bell', () => {
    const url = artIconUrl('bell');
    expect(url).toBe(illustrationUrl('icon-bell'));
    expect(url).toMatch(/\/icon-bell[^/]*\.webp/);
    expect(url).not.toMatch(/^data:/);
  });

  it('inlines exactly the four small pictures', () => {
    const inline = pictureNames.filter((n) => illustrationUrl(n)!.startsWith('data:image/webp;base64,'));
    expect(inline.sort()).toEqual(['icon-receipt', 'icon-sparkles', 'status-none-done', 'status-paused']);
  });

  it('has nothing for an unknown name or an inherited property', () => {
    expect(illustrationUrl('sunset')).toBeUndefined();
    expect(illustrationUrl('toString')).toBeUndefined();
  });
});
