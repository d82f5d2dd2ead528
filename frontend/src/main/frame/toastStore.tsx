// The toasts of the main window, apart from the data store: a toast coming
// or going draws the stack again, never the screens. Sending one goes
// through a context of its own whose value never changes.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { toastLifetime, withToast, withoutToast, type Toast, type ToastAction, type ToastTone } from './toasts';

export interface Toaster {
  toast: (text: string, tone?: ToastTone, action?: ToastAction) => number;
  dismissToast: (id: number) => void;
}

export interface ToastList {
  toasts: Toast[];
  dismissToast: (id: number) => void;
}

const ToasterContext = createContext<Toaster | null>(null);
const ListContext = createContext<Toast[] | null>(null);

/** Shows and dismisses toasts; the value never changes. */
export function useToaster(): Toaster {
  const toaster = useContext(ToasterContext);
  if (!toaster) throw new Error('useToaster outside provider');
  return toaster;
}

/** The toasts now shown, for the stack that draws them. */
export function useToastList(): ToastList {
  const { dismissToast } = useToaster();
  const toasts = useContext(ListContext);
  if (!toasts) throw new Error('useToastList outside provider');
  return useMemo(() => ({ toasts, dismissToast }), [toasts, dismissToast]);
}

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const nextToastId = useRef(1);
  const toastTimers = useRef(new Map<number, ReturnType<typeof setTimeout>>());

  const dismissToast = useCallback((id: number) => {
    const timer = toastTimers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    toastTimers.current.delete(id);
    setToasts((list) => withoutToast(list, id));
  }, []);

  const toast = useCallback(
    (text: string, tone: ToastTone = 'info', action?: ToastAction) => {
      const id = nextToastId.current++;
      const record: Toast = action ? { id, text, tone, action } : { id, text, tone };
      setToasts((list) => withToast(list, record));
      toastTimers.current.set(id, setTimeout(() => dismissToast(id), toastLifetime(record)));
      return id;
    },
    [dismissToast],
  );

  useEffect(() => {
    const timers = toastTimers.current;
    return () => {
      timers.forEach(clearTimeout);
      timers.clear();
    };
  }, []);

  const toaster = useMemo<Toaster>(() => ({ toast, dismissToast }), [toast, dismissToast]);
  return (
    <ToasterContext.Provider value={toaster}>
      <ListContext.Provider value={toasts}>{children}</ListContext.Provider>
    </ToasterContext.Provider>
  );
}
