// The contact menu: write to the developer with the mail app or a web-mail
// page, or copy the address. Without a mail app the address is copied.
import { Mail } from 'lucide-react';
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { CONTACT_EMAIL, errorText, ipcCommands } from '../../lib/bridge';
import { useStore } from '../frame/store';

const NO_MAIL_APP = 'no-mail-app';

type Way = 'app' | 'gmail' | 'outlook';

const ways: ReadonlyArray<{ via: Way; label: string; hint?: string }> = [
  { via: 'app', label: 'Email app' },
  { via: 'gmail', label: 'Gmail', hint: 'in browser' },
  { via: 'outlook', label: 'Outlook', hint: 'in browser' },
];

async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export interface ContactMenuProps {
  label?: string;
  /** Copied to the clipboard before writing, for pasting into the email. */
  attachment?: string;
}

export function ContactMenu({ label = 'Write an email', attachment }: ContactMenuProps) {
  const { toast } = useStore();
  const [open, setOpen] = useState(false);
  const menuId = useId();
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) triggerRef.current?.focus();
  };

  useEffect(() => {
    if (!open) return;
    menuRef.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const onDown = (e: PointerEvent) => {
      const t = e.target as Node;
      if (!menuRef.current?.contains(t) && !triggerRef.current?.contains(t)) setOpen(false);
    };
    document.addEventListener('pointerdown', onDown, true);
    return () => document.removeEventListener('pointerdown', onDown, true);
  }, [open]);

  const noMailApp = async () => {
    const copy = async () => {
      if (await copyText(CONTACT_EMAIL)) toast(`Copied ${CONTACT_EMAIL}`);
    };
    if (await copyText(CONTACT_EMAIL)) {
      toast(`No email app is set up, so the address is copied: ${CONTACT_EMAIL}`, 'info', {
        label: 'Copy address',
        run: () => void copy(),
      });
    } else {
      toast(`No email app is set up. Write to ${CONTACT_EMAIL}`, 'info', { label: 'Copy address', run: () => void copy() });
    }
  };

  const write = async (via: Way) => {
    close(true);
    if (attachment && (await copyText(attachment))) toast('Notes copied. Paste them into the email.');
    let reply: unknown;
    try {
      reply = await ipcCommands.contactDeveloper(via);
    } catch (err) {
      reply = errorText(err);
      if (reply !== NO_MAIL_APP) {
        toast(String(reply), 'error');
        return;
      }
    }
    if (reply === NO_MAIL_APP) await noMailApp();
  };

  const copyAddress = async () => {
    close(true);
    toast((await copyText(CONTACT_EMAIL)) ? `Copied ${CONTACT_EMAIL}` : `The address is ${CONTACT_EMAIL}`);
  };

  const onMenuKey = (e: KeyboardEvent) => {
    const items = Array.from(menuRef.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);
    const at = items.indexOf(document.activeElement as HTMLElement);
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close(true);
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      items[(at + step + items.length) % items.length]?.focus();
    } else if (e.key === 'Tab') {
      setOpen(false);
    }
  };

  return (
    <span className="menu-anchor">
      <button
        ref={triggerRef}
        type="button"
        className="button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={() => setOpen((o) => !o)}
      >
        <Mail size={16} aria-hidden="true" />
        {label}
      </button>
      {open ? (
        <div ref={menuRef} id={menuId} className="menu" role="menu" aria-label="Write with" onKeyDown={onMenuKey}>
          {ways.map((w) => (
            <button key={w.via} type="button" role="menuitem" className="menu-item" onClick={() => void write(w.via)}>
              <span>{w.label}</span>
              {w.hint ? <span className="menu-hint">{w.hint}</span> : null}
            </button>
          ))}
          <div className="menu-sep" role="separator" />
          <button type="button" role="menuitem" className="menu-item" onClick={() => void copyAddress()}>
            Copy email address
          </button>
        </div>
      ) : null}
    </span>
  );
}
