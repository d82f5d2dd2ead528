// The user's settings changes on their way to the back end. What the page
// shows is the record the back end reported last, by a reply or by an
// event, with the keys the user changed laid over it: a change made
// elsewhere meanwhile (a pause from the tray) shows at once, and no later
// send carries the old value back.
import { sameJson } from '../../lib/sameJson';
import type { Settings } from '../../lib/types';

export interface SettingsQueueOptions {
  initial: Settings;
  /** Stores a whole record; answers it as stored. */
  send: (settings: Settings) => Promise<Settings>;
  /** Reads the stored record. */
  read: () => Promise<Settings>;
  show: (settings: Settings) => void;
  /** A change was refused: it is taken back, never carried by the next one. */
  failed: (err: unknown) => void;
}

export interface SettingsQueue {
  /** Lays `patch` over what is shown; settles once a send that carried it has been answered. */
  change: (patch: Partial<Settings>) => Promise<void>;
  /** A record the back end announced to every window. */
  report: (settings: Settings) => void;
  /** A record the page read itself: older than the reply of a change on its way, so taken only without one. */
  readBack: (settings: Settings) => void;
}

export function createSettingsQueue({ initial, send, read, show, failed }: SettingsQueueOptions): SettingsQueue {
  let reported = initial;
  let shown = initial;
  // The keys of the send under way, and those changed since, which all go
  // together in the next one: a slider's drag sends its latest value, not
  // every step.
  let sending: Partial<Settings> | null = null;
  let queued: Partial<Settings> | null = null;
  let waiting: Array<() => void> = [];
  // Whether the back end announced a record while a send was under way. It
  // announces every record it stores, a send's own before answering it; so
  // once anything was announced meanwhile, the announcements are at least
  // as new as the reply, or the send's own is still to come. The reply then
  // tells nothing new, and taking it could undo a later change (a pause
  // from the tray).
  let heard = false;
  let draining = false;

  const redraw = () => {
    const next = { ...reported, ...sending, ...queued };
    if (sameJson(next, shown)) return;
    shown = next;
    show(next);
  };

  async function drain() {
    draining = true;
    while (queued) {
      const change = queued;
      const settled = waiting;
      queued = null;
      waiting = [];
      sending = change;
      heard = false;
      try {
        const stored = await send({ ...reported, ...change });
        if (!heard) reported = stored;
      } catch (err) {
        sending = null;
        redraw();
        failed(err);
        // What is stored may have changed in other ways meanwhile; the
        // changes queued behind this one are laid over that.
        try {
          reported = await read();
        } catch {
          // Not even readable: what the back end reported last stands.
        }
      }
      sending = null;
      redraw();
      settled.forEach((done) => done());
    }
    draining = false;
  }

  return {
    change(patch) {
      queued = { ...queued, ...patch };
      redraw();
      const done = new Promise<void>((resolve) => waiting.push(resolve));
      if (!draining) void drain();
      return done;
    },
    report(settings) {
      reported = settings;
      if (sending) heard = true;
      redraw();
    },
    readBack(settings) {
      if (draining) return;
      reported = settings;
      redraw();
    },
  };
}
