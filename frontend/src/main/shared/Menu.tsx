// A small popup menu under or above its trigger. On opening the first row
// takes the focus; arrows move through the rows and wrap; choosing a row or
// Escape closes it and gives the focus back to the trigger; Tab or a press
// elsewhere closes it.
import { useEffect, useLayoutEffect, useRef, type CSSProperties, type ReactNode, type RefObject } from 'react';

export interface MenuProps {
  id: string;
  label: string;
  open: boolean;
  onClose: () => void;
  /** The element that opens the menu; presses on it are not "outside". */
  triggerRef: RefObject<HTMLElement | null>;
  placement?: 'above' | 'below';
  style?: CSSProperties;
  className?: string;
  children: ReactNode;
}

const rows = (menu: HTMLElement) =>
  Array.from(menu.querySelectorAll<HTMLElement>('[role="menuitem"]:not([disabled])'));

export function Menu({ id, label, open, onClose, triggerRef, placement = 'above', style, className, children }: MenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  useLayoutEffect(() => {
    closeRef.current = onClose;
  });

  useLayoutEffect(() => {
    if (open && menuRef.current) rows(menuRef.current)[0]?.focus();
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onPointer = (e: PointerEvent | MouseEvent) => {
      const target = e.target as Node;
      if (menuRef.current?.contains(target) || triggerRef.current?.contains(target)) return;
      closeRef.current();
    };
    document.addEventListener('pointerdown', onPointer, true);
    document.addEventListener('mousedown', onPointer, true);
    return () => {
      document.removeEventListener('pointerdown', onPointer, true);
      document.removeEventListener('mousedown', onPointer, true);
    };
  }, [open, triggerRef]);

  if (!open) return null;

  const onKeyDown = (e: React.KeyboardEvent<HTMLDivElement>) => {
    const items = rows(e.currentTarget);
    const index = items.indexOf(document.activeElement as HTMLElement);
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      e.nativeEvent.stopImmediatePropagation();
      closeRef.current();
      triggerRef.current?.focus();
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (items.length === 0) return;
      const step = e.key === 'ArrowDown' ? 1 : -1;
      items[(index + step + items.length) % items.length].focus();
    } else if (e.key === 'Tab') {
      closeRef.current();
    }
  };

  return (
    <div
      ref={menuRef}
      id={id}
      role="menu"
      aria-label={label}
      className={['menu', `menu-${placement}`, className ?? ''].filter(Boolean).join(' ')}
      style={style}
      onKeyDown={onKeyDown}
      onClick={(e) => {
        // The chosen row goes with the menu; the focus must not go with it.
        if ((e.target as Element).closest('[role="menuitem"]')) triggerRef.current?.focus();
      }}
    >
      {children}
    </div>
  );
}

export interface MenuRowProps {
  onSelect: () => void;
  icon?: ReactNode;
  hint?: ReactNode;
  children: ReactNode;
}

export function MenuRow({ onSelect, icon, hint, children }: MenuRowProps) {
  return (
    <button type="button" role="menuitem" tabIndex={-1} className="menu-row" onClick={onSelect}>
      {icon ? <span className="menu-row-icon">{icon}</span> : null}
      <span className="menu-row-label">{children}</span>
      {hint ? <span className="menu-row-hint">{hint}</span> : null}
    </button>
  );
}

export function MenuSeparator() {
  return <div className="menu-sep" role="separator" />;
}
