// The toast list: newest last, at most three, each with a lifetime that
// depends on what it is for.
export type ToastTone = 'info' | 'error';

export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Toast {
  id: number;
  text: string;
  tone: ToastTone;
  action?: ToastAction;
}

export const MAX_TOASTS = 3;
export const ACTION_TOAST_MS = 6500;
export const ERROR_TOAST_MS = 5200;
export const INFO_TOAST_MS = 2800;

export function withToast(list: readonly Toast[], toast: Toast): Toast[] {
  return [...list.slice(-(MAX_TOASTS - 1)), toast];
}

export function withoutToast(list: readonly Toast[], id: number): Toast[] {
  return list.some((t) => t.id === id) ? list.filter((t) => t.id !== id) : (list as Toast[]);
}

/** An action needs time to be reached; an error needs time to be read. */
export function toastLifetime(toast: Pick<Toast, 'tone' | 'action'>): number {
  if (toast.action) return ACTION_TOAST_MS;
  return toast.tone === 'error' ? ERROR_TOAST_MS : INFO_TOAST_MS;
}

/** The stack's usual distance from the window's bottom edge, in px. */
const TOAST_BOTTOM = 20;
const TOAST_GAP = 12;
const TOAST_HEIGHT = 44;

/**
 * Where the stack's bottom goes: its usual place, or just above the open
 * dialog's footer, whose buttons it would otherwise cover; never so high
 * that a toast leaves the window.
 */
export function toastBottom(footerTop: number | null, viewHeight: number): number {
  if (footerTop === null) return TOAST_BOTTOM;
  const above = viewHeight - footerTop + TOAST_GAP;
  return Math.max(TOAST_BOTTOM, Math.min(above, viewHeight - TOAST_HEIGHT - TOAST_BOTTOM));
}
