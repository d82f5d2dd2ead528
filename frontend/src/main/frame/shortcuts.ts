// The window's keyboard shortcuts, as a pure choice from a key press.
import type { Route } from './nav';

export type ShortcutAction =
  | { kind: 'route'; route: Route }
  | { kind: 'new' }
  | { kind: 'close' };

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

const ROUTE_KEYS: Readonly<Record<string, Route>> = {
  '1': 'today',
  '2': 'reminders',
  '3': 'focus',
  '4': 'progress',
  '5': 'settings',
  ',': 'settings',
};

/** What a key press asks for, or undefined when it is no shortcut. */
export function shortcutFor(e: KeyPress): ShortcutAction | undefined {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return undefined;
  const route = ROUTE_KEYS[e.key];
  if (route) return { kind: 'route', route };
  const key = e.key.toLowerCase();
  if (key === 'n') return { kind: 'new' };
  if (key === 'w') return { kind: 'close' };
  return undefined;
}
