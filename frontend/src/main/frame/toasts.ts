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

/** A run of toast text; `keep` runs are drawn on one line, with a line break allowed after their slash. */
export interface TextPiece {
  text: string;
  keep: boolean;
}

/** Longer folder names may still break inside, rather than run out of the toast. */
export const KEPT_PIECE_MAX = 40;

const PATH_WORD = /\S*\/\S*/g;

/**
 * The toast's text with every word that holds a slash (a path) cut after each
 * slash, so that a long path wraps between its folders and not inside a name.
 */
export function pathPieces(text: string): TextPiece[] {
  const out: TextPiece[] = [];
  let last = 0;
  for (const m of text.matchAll(PATH_WORD)) {
    if (m.index > last) out.push({ text: text.slice(last, m.index), keep: false });
    const parts = m[0].split('/');
    parts.forEach((part, i) => {
      const piece = i < parts.length - 1 ? `${part}/` : part;
      if (piece) out.push({ text: piece, keep: piece.length <= KEPT_PIECE_MAX });
    });
    last = m.index + m[0].length;
  }
  if (last < text.length) out.push({ text: text.slice(last), keep: false });
  return out;
}

/** A run of toast text; `quoted` runs are the user's words between curly quotes, without the quotes. */
export interface QuotedPiece {
  text: string;
  quoted: boolean;
}

const QUOTED = /“([^”]*)”/g;

/**
 * The toast's text split around what it quotes (a title, a type's name):
 * those are the user's words, in any script, and each must keep its own
 * direction without deciding the sentence's.
 */
export function quotedPieces(text: string): QuotedPiece[] {
  const out: QuotedPiece[] = [];
  let last = 0;
  for (const m of text.matchAll(QUOTED)) {
    // The quotes belong to the sentence; the closing one starts the next run.
    out.push({ text: `${text.slice(last, m.index)}“`, quoted: false });
    out.push({ text: m[1], quoted: true });
    last = m.index + m[0].length - 1;
  }
  if (last < text.length) out.push({ text: text.slice(last), quoted: false });
  return out;
}
