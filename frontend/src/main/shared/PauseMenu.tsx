// Pausing reminders for a while, from the top bar, Today and Settings.
import { useRef, useState, type CSSProperties, type ReactNode, type RefObject } from 'react';
import { ipcCommands } from '../../lib/bridge';
import { formatClock, formatTime } from '../../vocabulary/format';
import { useStore } from '../frame/store';
import { Menu, MenuRow, MenuSeparator } from './Menu';
import { useNow } from './time';

export const PAUSE_MENU_ID = 'pause-menu';
const PAUSE_RECHECK_MS = 30_000;

export interface PauseTrigger {
  open: boolean;
  paused: boolean;
  toggle: () => void;
  menuId: string;
  /** Put on the trigger, so a press on it is not a press outside the menu. */
  ref: RefObject<HTMLButtonElement | null>;
}

export interface PauseMenuProps {
  trigger: (t: PauseTrigger) => ReactNode;
  placement?: 'above' | 'below';
  style?: CSSProperties;
}

const lengths: ReadonlyArray<{ label: string; value: string }> = [
  { label: '30 Minutes', value: '30' },
  { label: '1 Hour', value: '60' },
  { label: '2 Hours', value: '120' },
  { label: 'Until Tomorrow', value: 'tomorrow' },
];

/** Whether a pause is in force at the given moment (milliseconds). */
export function isPaused(pausedUntil: number | null | undefined, nowMs: number): boolean {
  return pausedUntil != null && pausedUntil * 1000 > nowMs;
}

export function PauseMenu({ trigger, placement = 'above', style }: PauseMenuProps) {
  const { settings, run, refresh, toast } = useStore();
  const [open, setOpen] = useState(false);
  const triggerRef = useRef<HTMLButtonElement>(null);
  // Only a pause in force needs the clock, to notice when it has ended.
  const now = useNow(PAUSE_RECHECK_MS, settings.pausedUntil != null ? settings.pausedUntil * 1000 : 0);
  const paused = isPaused(settings.pausedUntil, now);
  const tomorrow = formatClock(settings.workingEnabled ? settings.workingStart : '08:00');

  const choose = async (value: string) => {
    setOpen(false);
    const reply = await run(ipcCommands.pause(value));
    if (reply === undefined) return;
    if (value === 'resume') toast('Reminders resumed.');
    else if (reply?.pausedUntil != null) toast(`Paused until ${formatTime(reply.pausedUntil)}.`);
    void refresh();
  };

  return (
    <div className="pause-menu-anchor" style={style}>
      {trigger({ open, paused, toggle: () => setOpen((o) => !o), menuId: PAUSE_MENU_ID, ref: triggerRef })}
      <Menu
        id={PAUSE_MENU_ID}
        label="Pause reminders for"
        open={open}
        onClose={() => setOpen(false)}
        triggerRef={triggerRef}
        placement={placement}
      >
        {lengths.map((l) => (
          <MenuRow
            key={l.value}
            onSelect={() => void choose(l.value)}
            hint={l.value === 'tomorrow' ? tomorrow : undefined}
          >
            {l.label}
          </MenuRow>
        ))}
        {paused ? (
          <>
            <MenuSeparator />
            <MenuRow onSelect={() => void choose('resume')}>Resume</MenuRow>
          </>
        ) : null}
      </Menu>
    </div>
  );
}
