// Where the focus goes when an action removes the control that had it. Left
// alone it falls to the page body: a keyboard user loses their place, and the
// next Tab starts again from the top of the window, behind an open dialog.
import { useCallback, useLayoutEffect, useRef, useState, type FocusEvent } from 'react';

/** An element, or a way to find one once the action's changes are drawn. */
export type FocusTarget = Element | null | undefined | (() => Element | null | undefined);

/**
 * Whether a key press is Tab or Shift+Tab. With Shift held the desktop
 * reports a key of its own (a "left tab"), which the webview names
 * "Unidentified": only the key's code still says Tab.
 */
export const isTab = (e: Pick<KeyboardEvent, 'key' | 'code'>): boolean => e.key === 'Tab' || e.code === 'Tab';

/** Whether nothing has the focus, as after the control that had it was removed. */
export function focusLost(): boolean {
  const active = document.activeElement;
  return !active || active === document.body || !active.isConnected;
}

/** Focuses the first target that is in the page and takes the focus; true when one did. */
export function focusFirst(targets: readonly FocusTarget[]): boolean {
  for (const target of targets) {
    const el = typeof target === 'function' ? target() : target;
    if (!(el instanceof HTMLElement) || el === document.body || !el.isConnected || el.closest('[inert]')) continue;
    el.focus();
    if (document.activeElement === el) return true;
  }
  return false;
}

const CONTROL = 'button:not([disabled]), input:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The element marked `data-focus-key` with this key: the same control, drawn anew. */
export function byFocusKey(key: string): () => Element | null {
  return () => document.querySelector(`[data-focus-key="${key}"]`);
}

/**
 * The place of `from`'s item among the items of its kind (elements marked
 * `data-focus-item` with the same value), as a target: the first control of
 * the item at that place once the action is drawn, else of the last one
 * before it. Taken before an item is removed, it lands on its neighbour.
 */
export function samePlace(from: Element | null = document.activeElement): FocusTarget {
  const item = from?.closest('[data-focus-item]');
  if (!item) return null;
  const kind = item.getAttribute('data-focus-item');
  const items = () => Array.from(document.querySelectorAll(`[data-focus-item="${kind}"]`));
  const index = items().indexOf(item);
  return () => {
    const now = items();
    const at = now[Math.min(index, now.length - 1)];
    return at?.matches(CONTROL) ? at : at?.querySelector(CONTROL);
  };
}

/**
 * The last control before `el` (in its dialog, else in the page) that lies
 * outside it, taken while `el` is there: where the focus goes when `el` is
 * taken away. Before rather than after, so that it never lands on a weightier
 * button further down that the user has not reached yet.
 */
export function controlBefore(el: Element | null): HTMLElement | null {
  if (!el) return null;
  const scope = el.closest('[role="dialog"]') ?? document.body;
  const before = Array.from(scope.querySelectorAll<HTMLElement>(CONTROL)).filter(
    (c) => !el.contains(c) && c.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING && !c.closest('[hidden], [inert]'),
  );
  return before.at(-1) ?? null;
}

/**
 * `land(...targets)` for an action that may take away the focused control:
 * once it is gone and the focus with it, the first target still in the page
 * takes the focus. While the control stays focused it waits (the change may
 * come with a later reload or event); a focus that moved elsewhere meanwhile
 * is left where it is. Checked whenever the component that uses it is drawn,
 * so that component must be one the removal draws again.
 */
export function useFocusLanding(): (...targets: FocusTarget[]) => void {
  const pending = useRef<{ from: Element | null; targets: FocusTarget[] } | null>(null);
  const [, redraw] = useState(0);
  useLayoutEffect(() => {
    const p = pending.current;
    if (!p) return;
    if (p.from?.isConnected && document.activeElement === p.from) return;
    pending.current = null;
    if (focusLost()) focusFirst(p.targets);
  });
  return useCallback((...targets: FocusTarget[]) => {
    pending.current = { from: focusLost() ? null : document.activeElement, targets };
    redraw((n) => n + 1);
  }, []);
}

/**
 * A focus handler for a list whose items go away with the control pressed in
 * them, whenever that happens (a notice that a button, a menu or a change of
 * settings closes): the focus then lands on the item now in that place, else
 * on the screen.
 */
export function useFocusStaysNear(): (e: FocusEvent) => void {
  const land = useFocusLanding();
  return useCallback((e: FocusEvent) => land(samePlace(e.target), () => document.querySelector('main')), [land]);
}
