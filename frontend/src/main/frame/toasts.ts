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
