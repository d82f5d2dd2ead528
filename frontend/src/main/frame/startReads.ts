// The start's reads, sent as soon as the page's script runs: the back end
// answers them while React builds its first tree, and the first frame shows
// the day as it is, not empty lists that fill in a moment later.
import { ipcCommands } from '../../lib/bridge';
import type { BootstrapReply } from '../../lib/types';
import { readLists, type Lists } from './store';

export interface StartReads {
  boot: Promise<BootstrapReply>;
  /** Null when the read failed: the store then reads again on mount. */
  lists: Promise<Lists | null>;
}

let sent: StartReads | null = null;

/** Sends bootstrap and the four lists now, for the start to take. */
export function readAtStart(): void {
  const boot = ipcCommands.bootstrap();
  // The start handles the failure; until it takes the read, nobody else does.
  boot.catch(() => {});
  sent = { boot, lists: readLists().catch(() => null) };
}

/** The reads sent at start, once; null when none were sent or they were taken. */
export function takeStartReads(): StartReads | null {
  const taken = sent;
  sent = null;
  return taken;
}
