// The notification window: the shown cards of the queue as a stack, the
// chime for new ones, the height report that sizes the window, and the
// user's card actions.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { eventNames, ipcCommands } from '../lib/bridge';
import { resolveTheme } from '../vocabulary/theme';
import type { NotifyCard, NotifySnapshot } from '../lib/types';
import { useBackendValue } from '../lib/useBackendValue';
import { CardView, type CardActionEvent, type CardContent } from '../card/CardView';
import { cardNextLabel, cardTimeLabel } from '../card/labels';
import { playChime } from '../card/chime';
import { illustrationUrl, pictureNames } from '../lib/pictures';

/** The exit animation runs this long before the action goes out. */
export const ACTION_DELAY_MS = 170;
/** How long a card counts as new after it came into view. */
export const SEEN_DELAY_MS = 50;

// A leaving card stays hidden until a snapshot read after its action has
// answered, so it cannot flash back in between. While the action is still
// out, its release point is unknown.
const AWAITING_ACTION = Number.POSITIVE_INFINITY;
type LeavingMap = ReadonlyMap<string, number>;

function withRelease(prev: LeavingMap, keys: readonly string[], ticket: number): LeavingMap {
  const next = new Map(prev);
  for (const key of keys) next.set(key, ticket);
  return next;
}

function releaseUpTo(prev: LeavingMap, ticket: number): LeavingMap {
  let next: Map<string, number> | null = null;
  for (const [key, at] of prev) {
    if (at <= ticket) {
      next ??= new Map(prev);
      next.delete(key);
    }
  }
  return next ?? prev;
}

export function cardContent(card: NotifyCard, snapshot: NotifySnapshot): CardContent {
  const reminder = card.kind === 'reminder';
  return {
    title: card.title,
    body: card.body,
    icon: card.icon,
    gradientId: card.gradientId,
    categoryName: card.categoryName,
    canSnooze: card.canSnooze,
    canDismiss: card.canDismiss,
    snoozeMinutes: card.snoozeMinutes,
    timeLabel: cardTimeLabel(card),
    primaryLabel: card.primary?.label,
    canTurnOff: reminder && card.reminderId != null,
    nextLabel: reminder ? cardNextLabel(card.nextAt) : undefined,
    snoozeOptions: snapshot.snoozeOptions,
    gentle: snapshot.gentleSnooze && reminder && card.snoozeCount >= 2,
  };
}

function measure(el: HTMLElement | null): number {
  return el ? Math.ceil(el.getBoundingClientRect().height) : 0;
}

function reportHeight(height: number): void {
  ipcCommands.notifyLayout(height).catch(() => {});
}

export function NotifyPage() {
  const [leaving, setLeaving] = useState<LeavingMap>(() => new Map());
  const [seen, setSeen] = useState<ReadonlySet<string>>(() => new Set());

  const alive = useRef(true);
  const inFlight = useRef(new Set<string>());
  const chimed = useRef(new Set<string>());
  // A chime that waits for the window to come on screen.
  const chimeDue = useRef(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const scrollRef = useRef<HTMLDivElement>(null);
  const stackRef = useRef<HTMLElement>(null);

  // The queue: read when mounted, again on every change. An answer releases
  // the cards whose actions were followed by a read no later than its own.
  const { value: snapshot, read } = useBackendValue(
    ipcCommands.notifyMounted,
    [eventNames.notifyChanged, eventNames.settingsChanged],
    {
      refresh: ipcCommands.notifyCurrent,
      onAccept: (_snap, ticket) => setLeaving((prev) => releaseUpTo(prev, ticket)),
    },
  );

  // The sound settings as they are when a chime starts, not when its cards
  // came: the user may have switched the sound off meanwhile.
  const latest = useRef(snapshot);
  useLayoutEffect(() => {
    latest.current = snapshot;
  });
  const soundNow = useCallback(() => {
    const s = latest.current;
    return s?.soundEnabled ? s.soundVolume : null;
  }, []);

  const later = useCallback((ms: number, fn: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      fn();
    }, ms);
    timers.current.add(timer);
  }, []);

  // The chime's first sound of the page opens its audio output, which holds
  // the page up for a good while; the window's first picture would wait for
  // that. So a card that arrives while the window is hidden chimes once the
  // window has come on screen with it.
  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState !== 'visible' || !chimeDue.current) return;
      chimeDue.current = false;
      void playChime(soundNow);
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, [soundNow]);

  // A card's picture is a file of its own, fetched when a card first shows
  // it: the card would come on screen, or the window grow, with an empty
  // bubble that fills a moment later. The pictures are fetched once, with
  // the page (a few kilobytes), and kept, so every card is whole from its
  // first frame.
  useEffect(() => {
    const kept = pictureNames
      .filter((name) => name.startsWith('icon-'))
      .map((name) => {
        const img = new Image();
        img.src = illustrationUrl(name) ?? '';
        return img;
      });
    return () => {
      kept.length = 0;
    };
  }, []);

  useEffect(() => {
    alive.current = true;
    const pendingTimers = timers.current;
    return () => {
      alive.current = false;
      pendingTimers.forEach(clearTimeout);
      pendingTimers.clear();
    };
  }, []);

  const items = snapshot?.items ?? [];
  const hasCards = items.length > 0;
  const signature = items.map((c) => c.key).join('|');
  const position = snapshot?.position ?? '';
  const bottom = position.startsWith('bottom');
  const left = position.endsWith('left');
  const hasSnapshot = snapshot !== null;
  const theme = snapshot ? resolveTheme(snapshot.theme) : 'dark';

  useLayoutEffect(() => {
    document.documentElement.setAttribute('data-theme', theme);
  }, [theme]);

  // Runs before paint whenever the set of cards or the corner changes.
  useLayoutEffect(() => {
    if (!snapshot) return;
    const cards = snapshot.items;
    reportHeight(cards.length === 0 ? 0 : measure(stackRef.current));

    const keys = new Set(cards.map((c) => c.key));
    if (cards.length === 0) chimeDue.current = false;
    for (const key of chimed.current) if (!keys.has(key)) chimed.current.delete(key);
    const fresh = cards.filter((c) => !seen.has(c.key));
    if (fresh.length > 0) {
      // A key chimes once per appearance, however often the signature
      // changes before its entry is over.
      const unheard = fresh.filter((c) => !chimed.current.has(c.key));
      if (unheard.length > 0) {
        unheard.forEach((c) => chimed.current.add(c.key));
        if (document.visibilityState === 'visible') void playChime(soundNow);
        else chimeDue.current = true;
      }
      const scroller = scrollRef.current;
      if (scroller) scroller.scrollTop = bottom ? scroller.scrollHeight : 0;
    }

    // Keys that left the queue are forgotten, so a card that comes back
    // later (after a snooze) counts as new again.
    const timer = setTimeout(() => setSeen(keys), SEEN_DELAY_MS);
    return () => clearTimeout(timer);
    // Deliberately keyed on the signature only: the snapshot and seen set of
    // the render that changed it are the ones wanted here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signature, position, hasSnapshot]);

  // Cards change size without changing keys (a menu opens, a font loads);
  // the cards themselves stay the same for the observer's whole life.
  useEffect(() => {
    const el = stackRef.current;
    if (!hasSnapshot || !el || typeof ResizeObserver === 'undefined') return;
    let last = 0;
    const observer = new ResizeObserver(() => {
      const height = measure(el);
      const changed = Math.abs(height - last) > 1;
      last = height;
      if (changed && hasCards) reportHeight(height);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [signature, hasSnapshot, hasCards]);

  const actOnCard = (card: NotifyCard, action: CardActionEvent) => {
    const key = card.key;
    if (inFlight.current.has(key)) return;
    inFlight.current.add(key);
    setLeaving((prev) => withRelease(prev, [key], AWAITING_ACTION));
    const name = action.type === 'primary' ? (card.primary?.action ?? 'done') : action.type;
    const minutes = action.type === 'snooze' ? action.minutes : undefined;
    later(ACTION_DELAY_MS, () => {
      ipcCommands.notifyAction(key, name, minutes)
        .catch(() => {})
        .then(() => {
          inFlight.current.delete(key);
          if (!alive.current) return;
          const ticket = read();
          setLeaving((prev) => withRelease(prev, [key], ticket));
        });
    });
  };

  const actOnAll = (action: 'snooze' | 'dismiss') => {
    const keys = items.map((c) => c.key);
    setLeaving((prev) => withRelease(prev, keys, AWAITING_ACTION));
    later(ACTION_DELAY_MS, () => {
      ipcCommands.notifyAll(action)
        .catch(() => {})
        .then(() => {
          if (!alive.current) return;
          const ticket = read();
          // A card whose own action is still out keeps waiting for it.
          const done = keys.filter((k) => !inFlight.current.has(k));
          setLeaving((prev) => withRelease(prev, done, ticket));
        });
    });
  };

  if (!snapshot) return null;

  const ordered = bottom ? items : [...items].reverse();
  const count = items.length;
  const bar =
    count > 1 ? (
      <div className="notify-bar" role="group" aria-label={`${count} reminders`}>
        <span className="notify-bar-text">
          {count} reminders
          {snapshot.waiting > 0 ? ` · ${snapshot.waiting} waiting` : ''}
        </span>
        <button type="button" className="notify-bar-btn" onClick={() => actOnAll('snooze')}>
          Snooze all
        </button>
        <button type="button" className="notify-bar-btn" onClick={() => actOnAll('dismiss')}>
          Clear all
        </button>
      </div>
    ) : null;

  const stackClass = ['notify-stack', bottom ? 'is-bottom' : 'is-top', left ? 'is-left' : 'is-right'];

  return (
    <div className="notify-scroll" ref={scrollRef}>
      <section
        className={stackClass.join(' ')}
        ref={stackRef}
        aria-label="Ivlora reminders"
        aria-live="polite"
      >
        {bottom ? null : bar}
        {ordered.map((card) => {
          const cls = leaving.has(card.key) ? 'is-out' : seen.has(card.key) ? undefined : 'is-in';
          return (
            <CardView
              key={card.key}
              content={cardContent(card, snapshot)}
              className={cls}
              onAction={(action) => actOnCard(card, action)}
            />
          );
        })}
        {bottom ? bar : null}
      </section>
    </div>
  );
}
