// The support page opens in the browser; offline there is nothing to open.
import { useCallback } from 'react';
import { ipcCommands } from '../../lib/bridge';
import { useStore } from '../frame/store';
import { isOnline } from './update';

export const OFFLINE_SUPPORT = "You're offline. Connect to the internet to reach Ko-fi.";

/** The action behind every "Support Ivlora" button. */
export function useOpenSupportPage(): () => void {
  const { run, toast } = useStore();
  return useCallback(() => {
    if (!isOnline()) {
      toast(OFFLINE_SUPPORT);
      return;
    }
    void run(ipcCommands.openSupport());
  }, [run, toast]);
}
