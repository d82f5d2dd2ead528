// The update status, read once and then followed through its event, and the
// two actions on it. Updates need the network; offline, nothing is asked.
import { useCallback } from 'react';
import { eventNames, ipcCommands } from '../../lib/bridge';
import type { UpdateStatus } from '../../lib/types';
import { useBackendValue } from '../../lib/useBackendValue';

export const OFFLINE_CHECK = "You're offline. Connect to the internet and try again.";
export const OFFLINE_INSTALL = "You're offline. Connect to the internet to update.";
export const INSTALL_FAILED = "The update didn't finish. Try again in a moment.";

export const isOnline = () => typeof navigator === 'undefined' || navigator.onLine !== false;

export interface UpdateControls {
  /** Null until the back end first answered. */
  status: UpdateStatus | null;
  check: () => void;
  install: (onError: (text: string) => void) => void;
}

export function useUpdateStatus(): UpdateControls {
  const { value: status, read, push } = useBackendValue(ipcCommands.updateStatus, [], { valueEvent: eventNames.update });

  const check = useCallback(() => {
    if (isOnline()) read(ipcCommands.updateCheck);
    else if (status) push({ ...status, state: 'error', error: OFFLINE_CHECK });
  }, [read, push, status]);

  const install = useCallback((onError: (text: string) => void) => {
    if (!isOnline()) {
      onError(OFFLINE_INSTALL);
      return;
    }
    ipcCommands.updateInstall().catch((reason: unknown) => {
      onError(typeof reason === 'string' ? reason : INSTALL_FAILED);
    });
  }, []);

  return { status, check, install };
}
