// A dialog over a dimmed backdrop. It keeps the keyboard inside while open
// and gives the focus back to where it was when it goes away.
import { X } from 'lucide-react';
import { useEffect, useId, useLayoutEffect, useRef, type ReactNode } from 'react';
import { byFocusKey, focusFirst, isTab } from './focus';

export interface ModalProps {
  title: ReactNode;
  subtitle?: ReactNode;
  icon?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  /** Width in px; the dialog is never wider than the window. */
  width?: number;
  /** A fixed height; the body then has no scroll of its own. */
  fixed?: boolean;
  /** No close button; Escape and the backdrop do nothing. */
  required?: boolean;
  onClose?: () => void;
  className?: string;
}

// A control taken out of the Tab order (the other options of a radio group)
// is no Tab stop of the dialog either.
const FOCUSABLE = [
  'button:not([disabled]):not([tabindex="-1"])',
  'input:not([disabled]):not([tabindex="-1"])',
  'textarea',
  'select',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

// Open dialogs, oldest first: only the newest takes keys.
const openDialogs: object[] = [];

/** Whether a dialog is open: the shortcuts of the screen behind it then rest. */
export function dialogOpen(): boolean {
  return openDialogs.length > 0;
}

const visible = (root: HTMLElement, el: HTMLElement) =>
  el !== root && !el.closest('[hidden]') && el.getClientRects().length > 0;

/** The dialog's focusable controls that are visible. */
export function focusables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => visible(root, el));
}

/** The first of them other than `skip`, looking no further than it must (a dialog opens with it). */
function firstFocusable(root: HTMLElement, skip: HTMLElement | null): HTMLElement | undefined {
  for (const el of root.querySelectorAll<HTMLElement>(FOCUSABLE)) {
    if (el !== skip && visible(root, el)) return el;
  }
  return undefined;
}

/**
 * Tab and Shift+Tab cycle through the container's controls; a focus that
 * strayed outside comes back in. Between the ends the browser moves it.
 */
export function keepTabInside(root: HTMLElement, e: KeyboardEvent): void {
  const items = focusables(root);
  if (items.length === 0) {
    e.preventDefault();
    root.focus();
    return;
  }
  const active = document.activeElement as HTMLElement | null;
  const index = active ? items.indexOf(active) : -1;
  if (index === -1) {
    e.preventDefault();
    items[e.shiftKey ? items.length - 1 : 0].focus();
  } else if (!e.shiftKey && index === items.length - 1) {
    e.preventDefault();
    items[0].focus();
  } else if (e.shiftKey && index === 0) {
    e.preventDefault();
    items[items.length - 1].focus();
  }
}

export function Modal({
  title,
  subtitle,
  icon,
  children,
  footer,
  width = 560,
  fixed = false,
  required = false,
  onClose,
  className,
}: ModalProps) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const onCloseRef = useRef(onClose);
  useLayoutEffect(() => {
    onCloseRef.current = onClose;
  });

  // Take the focus on opening; give it back on closing.
  useLayoutEffect(() => {
    const dialog = dialogRef.current!;
    const before = document.activeElement as HTMLElement | null;
    // A control that names what it stands for is looked for again by that
    // name: what the dialog changed may have drawn it anew, or elsewhere.
    const again = before?.getAttribute('data-focus-key');
    if (required) {
      dialog.focus();
    } else if (!dialog.contains(document.activeElement)) {
      (firstFocusable(dialog, closeRef.current) ?? dialog).focus();
    }
    return () => {
      focusFirst([again ? byFocusKey(again) : null, before]);
    };
  }, [required]);

  useEffect(() => {
    const self = {};
    openDialogs.push(self);
    const onKey = (e: KeyboardEvent) => {
      const dialog = dialogRef.current;
      if (!dialog || openDialogs[openDialogs.length - 1] !== self) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        if (!required) onCloseRef.current?.();
        return;
      }
      if (isTab(e)) keepTabInside(dialog, e);
    };
    // Capture: Escape belongs to the top dialog and goes no further.
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      openDialogs.splice(openDialogs.indexOf(self), 1);
    };
  }, [required]);

  return (
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && !required) onCloseRef.current?.();
      }}
    >
      <div
        ref={dialogRef}
        className={['modal', fixed ? 'modal-fixed' : '', className ?? ''].filter(Boolean).join(' ')}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        style={{ width: `min(${width}px, 100%)` }}
      >
        <header className="modal-head">
          {icon ? <span className="modal-icon">{icon}</span> : null}
          <div className="modal-titles">
            <h2 id={titleId} className="modal-title">
              {title}
            </h2>
            {subtitle ? <p className="modal-subtitle">{subtitle}</p> : null}
          </div>
          {required ? null : (
            <button
              ref={closeRef}
              type="button"
              className="icon-button modal-close"
              aria-label="Close"
              title="Close"
              onClick={() => onCloseRef.current?.()}
            >
              <X size={18} aria-hidden="true" />
            </button>
          )}
        </header>
        <div className="modal-body">{children}</div>
        {footer ? <footer className="modal-foot">{footer}</footer> : null}
      </div>
    </div>
  );
}
