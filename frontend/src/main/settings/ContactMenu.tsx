// The contact menu: write to the developer with the mail app or a web-mail
// page, or copy the address. Without a mail app the address is copied.
import { Mail } from 'lucide-react';
import { useId, useRef, useState } from 'react';
import { CONTACT_EMAIL, errorText, ipcCommands } from '../../lib/bridge';
import { useStore } from '../frame/store';
import { Menu, MenuRow, MenuSeparator } from '../shared/Menu';

const NO_MAIL_APP = 'no-mail-app';

type Way = 'app' | 'gmail' | 'outlook';

const ways: ReadonlyArray<{ via: Way; label: string; hint?: string }> = [
  { via: 'app', label: 'Email app' },
  { via: 'gmail', label: 'Gmail', hint: 'in browser' },
  { via: 'outlook', label: 'Outlook', hint: 'in browser' },
];

/** Writes the clipboard; false when the page may not. */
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

  const copyAddress = async () => {
    toast((await copyText(CONTACT_EMAIL)) ? `Copied ${CONTACT_EMAIL}` : `The address is ${CONTACT_EMAIL}`);
  };

  const noMailApp = async () => {
    const again = { label: 'Copy address', run: () => void copyAddress() };
    if (await copyText(CONTACT_EMAIL)) {
      toast(`No email app is set up, so the address is copied: ${CONTACT_EMAIL}`, 'info', again);
    } else {
      toast(`No email app is set up. Write to ${CONTACT_EMAIL}`, 'info', again);
    }
  };

  const write = async (via: Way) => {
    setOpen(false);
    if (attachment && (await copyText(attachment))) toast('Notes copied. Paste them into the email.');
    let failure: string | null = null;
    try {
      // The back end answers null, or names the missing mail app.
      if ((await ipcCommands.contactDeveloper(via)) === NO_MAIL_APP) failure = NO_MAIL_APP;
    } catch (err) {
      failure = errorText(err);
    }
    if (failure === NO_MAIL_APP) await noMailApp();
    else if (failure !== null) toast(failure, 'error');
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
      <Menu id={menuId} label="Write with" open={open} onClose={() => setOpen(false)} triggerRef={triggerRef} placement="below">
        {ways.map((w) => (
          <MenuRow key={w.via} hint={w.hint} onSelect={() => void write(w.via)}>
            {w.label}
          </MenuRow>
        ))}
        <MenuSeparator />
        <MenuRow
          onSelect={() => {
            setOpen(false);
            void copyAddress();
          }}
        >
          Copy email address
        </MenuRow>
      </Menu>
    </span>
  );
}
