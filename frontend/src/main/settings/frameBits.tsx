// Stand-ins for the top bar's pause menu, update status and support action
// until the top bar's own arrive; same shapes, fewer details.
import { useState, type ReactNode } from 'react';
import { eventNames, ipcCommands } from '../../lib/bridge';
import type { UpdateStatus } from '../../lib/types';
import { useBackendValue } from '../../lib/useBackendValue';
import { formatTime } from '../../vocabulary/format';
import { useStore } from '../frame/store';
import { useNow } from '../shared/time';

export interface PauseTrigger {
  open: boolean;
  paused: boolean;
  toggle: () => void;
  menuId: string;
}

const lengths = [
  ['30 Minutes', '30'],
  ['1 Hour', '60'],
  ['2 Hours', '120'],
  ['Until Tomorrow', 'tomorrow'],
] as const;

export function PauseMenu({ trigger }: { trigger: (t: PauseTrigger) => ReactNode; placement?: 'above' | 'below' }) {
  const { settings, run, toast, refresh } = useStore();
  const [open, setOpen] = useState(false);
  const now = useNow(30000);
  const paused = settings.pausedUntil !== null && settings.pausedUntil * 1000 > now;
  const choose = async (value: string) => {
    setOpen(false);
    const reply = await run(ipcCommands.pause(value));
    if (!reply) return;
    toast(value === 'resume' ? 'Reminders resumed.' : `Paused until ${formatTime(reply.pausedUntil ?? 0)}.`);
    await refresh();
  };
  return (
    <span className="menu-anchor">
      {trigger({ open, paused, toggle: () => setOpen((o) => !o), menuId: 'pause-menu' })}
      {open ? (
        <div className="menu" id="pause-menu" role="menu" aria-label="Pause reminders for">
          {lengths.map(([label, value]) => (
            <button key={value} type="button" role="menuitem" className="menu-item" onClick={() => void choose(value)}>
              {label}
            </button>
          ))}
          {paused ? (
            <>
              <div className="menu-sep" role="separator" />
              <button type="button" role="menuitem" className="menu-item" onClick={() => void choose('resume')}>
                Resume
              </button>
            </>
          ) : null}
        </div>
      ) : null}
    </span>
  );
}

const OFFLINE = "You're offline. Connect to the internet and try again.";
const updateEvents = [eventNames.update];

export function useUpdateStatus() {
  const { value, read } = useBackendValue<UpdateStatus>(ipcCommands.updateStatus, updateEvents);
  const [offline, setOffline] = useState(false);
  const status = value && offline ? { ...value, state: 'error', error: OFFLINE } : value;
  const check = () => {
    if (navigator.onLine) read(ipcCommands.updateCheck);
    else setOffline(true);
  };
  const install = (onError: (text: string) => void) => {
    if (!navigator.onLine) {
      onError("You're offline. Connect to the internet to update.");
      return;
    }
    ipcCommands.updateInstall().catch((err: unknown) =>
      onError(typeof err === 'string' ? err : "The update didn't finish. Try again in a moment."),
    );
  };
  return { status, check, install };
}

export function useOpenSupportPage() {
  const { run, toast } = useStore();
  return () => {
    if (navigator.onLine) void run(ipcCommands.openSupport());
    else toast("You're offline. Connect to the internet to reach Ko-fi.");
  };
}
