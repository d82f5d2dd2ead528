// The editor writes every time of day in the user's own clock format, here a
// 24-hour one, never a fixed 12-hour text.
import { fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { mainShell, mountMain, settle } from './fixtures';

const RealFormat = Intl.DateTimeFormat;

// Set before each test: spies are restored after every one.
beforeEach(() => {
  vi.spyOn(Intl, 'DateTimeFormat').mockImplementation(function (_locales?: string | string[], options?: Intl.DateTimeFormatOptions) {
    return new RealFormat('en-GB', options);
  } as unknown as typeof Intl.DateTimeFormat);
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-12-16T10:07:00'));
});

describe('times in a 24-hour locale', () => {
  it('the interval hint without working hours', async () => {
    await mountMain(mainShell({ settings: { workingEnabled: false } }));
    fireEvent.click(screen.getByRole('button', { name: 'New reminder' }));
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'New reminder' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Every few minutes' }));
    expect(within(dialog).getByText('Working hours are off, so it runs 8:00 to 20:00 every day. Turn them on in Settings.')).toBeTruthy();
  });

  it('the quiet-hours note and its button', async () => {
    await mountMain(mainShell({ settings: { quietEnabled: true, quietStart: '21:30', quietEnd: '06:45' } }));
    fireEvent.click(screen.getByRole('button', { name: 'New reminder' }));
    await settle();
    const dialog = screen.getByRole('dialog', { name: 'New reminder' });
    fireEvent.change(within(dialog).getByLabelText('Time 1'), { target: { value: '23:00' } });
    expect(within(dialog).getByText("23:00 is in your quiet hours (21:30 to 6:45). It won't ring then.")).toBeTruthy();
    expect(within(dialog).getByRole('button', { name: 'Move to 6:45' })).toBeTruthy();
  });
});
