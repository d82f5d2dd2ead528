// One value read from the back end and kept current: read on mount, read
// again on every named event (or taken from the event that carries it), and
// never overwritten by an answer older than one already shown.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { listenEvent, releaseEvent } from './bridge';
import { createLatest } from './latest';

export interface BackendValueOptions<T> {
  /** The read sent on events and by `read()`; the first read when absent. */
  refresh?: () => Promise<T>;
  /** Runs with every answer that is shown, and the ticket of its read. */
  onAccept?: (value: T, ticket: number) => void;
  /** An event whose payload is the value itself (an object), shown as it comes without a read. */
  valueEvent?: string;
}

export interface BackendValue<T> {
  /** Null until the first answer. */
  value: T | null;
  /**
   * Sends a read, or any command that answers the same value, and returns
   * its ticket: tickets grow with every read, so a caller can tell which
   * answers came from reads sent after a given moment.
   */
  read: (request?: () => Promise<T>) => number;
  /** Shows a value that came another way (an event's payload); reads sent before it no longer count. */
  push: (value: T) => void;
}

export function useBackendValue<T>(
  first: () => Promise<T>,
  events: readonly string[],
  options: BackendValueOptions<T> = {},
): BackendValue<T> {
  const [value, setValue] = useState<T | null>(null);
  const latest = useRef(createLatest());
  const alive = useRef(true);
  const calls = useRef({ first, ...options });
  useLayoutEffect(() => {
    calls.current = { first, ...options };
  });

  const read = useCallback((request?: () => Promise<T>) => {
    const ticket = latest.current.issue();
    const send = request ?? calls.current.refresh ?? calls.current.first;
    let pending: Promise<T>;
    try {
      pending = send();
    } catch (err) {
      pending = Promise.reject(err);
    }
    pending.then(
      (answer) => {
        if (!alive.current || !latest.current.accept(ticket)) return;
        setValue(answer);
        calls.current.onAccept?.(answer, ticket);
      },
      // A failed read leaves the last value; the next event reads again.
      () => {},
    );
    return ticket;
  }, []);

  const push = useCallback((next: T) => {
    if (!alive.current) return;
    latest.current.accept(latest.current.issue());
    setValue(next);
  }, []);

  const eventKey = events.join('\n');
  const valueEvent = options.valueEvent;
  useEffect(() => {
    alive.current = true;
    // The listen requests go out first: the back end handles requests in
    // order, so a change right after the first read is announced rather
    // than missed.
    const subs = eventKey
      .split('\n')
      .filter(Boolean)
      .map((name) => listenEvent(name, () => read()));
    if (valueEvent) {
      subs.push(
        listenEvent<T>(valueEvent, (next) => {
          if (next !== null && typeof next === 'object') push(next);
        }),
      );
    }
    read(calls.current.first);
    return () => {
      alive.current = false;
      subs.forEach(releaseEvent);
    };
  }, [eventKey, valueEvent, read, push]);

  return { value, read, push };
}
