// The shared state of the main window: what the back end said at start, the
// settings, the four lists every screen reads. One instance for the page;
// the toasts it sends are kept by the toast store above it, so that a toast
// does not draw the screens again.
import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { errorText, eventNames, ipcCommands, listenEvent, releaseEvent } from '../../lib/bridge';
import { keepSame } from '../../lib/sameJson';
import { applyTheme, useTheme } from '../../vocabulary/theme';
import { everyWhileVisible } from '../shared/time';
import type {
  AgendaItem,
  BootstrapReply,
  Category,
  Reminder,
  Settings,
  StatsReply,
} from '../../lib/types';
import { createCoalescer } from './coalesce';
import { createSettingsQueue } from './settingsQueue';
import { useToaster } from './toastStore';
import type { ToastAction, ToastTone } from './toasts';

export const RELOAD_DELAY_MS = 120;
export const RELOAD_PERIOD_MS = 60_000;
export const STATS_DAYS = 7;
export const DEFAULT_COLOR = 'lilac';

/** Anything that carries a colour of its own and a category: reminders, agenda items, drafts. */
export interface Colored {
  gradientId?: string | null;
  categoryId?: number | null;
}

export interface Store {
  boot: BootstrapReply;
  settings: Settings;
  theme: 'dark' | 'light';
  categories: Category[];
  reminders: Reminder[];
  agenda: AgendaItem[];
  stats: StatsReply | null;
  categoryById: (id: number | null | undefined) => Category | undefined;
  colorOf: (item: Colored) => string;
  refresh: () => Promise<void>;
  updateSettings: (patch: Partial<Settings>) => Promise<void>;
  setCategories: (categories: Category[]) => void;
  toast: (text: string, tone?: ToastTone, action?: ToastAction) => number;
  /** Awaits a command; its failure becomes an error toast and a result of undefined. */
  run: <T>(pending: Promise<T>, successText?: string) => Promise<T | undefined>;
}

const StoreContext = createContext<Store | null>(null);

export function useStore(): Store {
  const store = useContext(StoreContext);
  if (!store) throw new Error('useStore outside provider');
  return store;
}

export interface Lists {
  categories: Category[];
  reminders: Reminder[];
  agenda: AgendaItem[];
  stats: StatsReply | null;
}

/** The four lists a reload reads, asked for together. */
export async function readLists(): Promise<Lists> {
  const [reminders, agenda, stats, categories] = await Promise.all([
    ipcCommands.listReminders(),
    ipcCommands.agendaToday(),
    ipcCommands.stats(STATS_DAYS),
    ipcCommands.listCategories(),
  ]);
  return { reminders, agenda, stats, categories };
}

/**
 * `read`: the lists read with `boot` as the page started, which stand for the
 * reload on mount; without them the provider reloads as it mounts.
 */
export function StoreProvider({
  boot,
  read = null,
  children,
}: {
  boot: BootstrapReply;
  read?: Lists | null;
  children: ReactNode;
}) {
  const [settings, setSettings] = useState<Settings>(boot.settings);
  const [lists, setLists] = useState<Lists>(
    () => read ?? { categories: boot.categories, reminders: [], agenda: [], stats: null },
  );
  const readAtMount = useRef(read !== null);
  const { toast } = useToaster();

  const alive = useRef(true);

  const resolved = useTheme(settings.theme);
  const theme: 'dark' | 'light' = resolved === 'dark' ? 'dark' : 'light';
  useLayoutEffect(() => applyTheme(theme), [theme]);

  // One queue for the page's life: it holds what the back end reported and
  // the changes still on their way.
  const [settingsQueue] = useState(() =>
    createSettingsQueue({
      initial: boot.settings,
      send: ipcCommands.updateSettings,
      read: ipcCommands.getSettings,
      show: setSettings,
      // The toasts live above this provider, as long as the page.
      failed: (err) => toast(errorText(err), 'error'),
    }),
  );

  const refresh = useCallback(async () => {
    try {
      const { reminders, agenda, stats, categories } = await readLists();
      if (!alive.current) return;
      // The minute's reload mostly brings what is shown: each list that is
      // unchanged keeps its value, and when none changed nothing draws again.
      setLists((prev) => {
        const next = {
          reminders: keepSame(prev.reminders, reminders),
          agenda: keepSame(prev.agenda, agenda),
          stats: keepSame(prev.stats, stats),
          categories: keepSame(prev.categories, categories),
        };
        const same =
          next.reminders === prev.reminders &&
          next.agenda === prev.agenda &&
          next.stats === prev.stats &&
          next.categories === prev.categories;
        return same ? prev : next;
      });
    } catch (err) {
      if (alive.current) toast(errorText(err), 'error');
    }
  }, [toast]);

  const updateSettings = useCallback((patch: Partial<Settings>) => settingsQueue.change(patch), [settingsQueue]);

  const run = useCallback(
    async <T,>(pending: Promise<T>, successText?: string): Promise<T | undefined> => {
      try {
        const reply = await pending;
        if (successText && alive.current) toast(successText);
        return reply;
      } catch (err) {
        if (alive.current) toast(errorText(err), 'error');
        return undefined;
      }
    },
    [toast],
  );

  const setCategories = useCallback((categories: Category[]) => {
    setLists((prev) => ({ ...prev, categories }));
  }, []);

  useEffect(() => {
    alive.current = true;
    const coalescer = createCoalescer(RELOAD_DELAY_MS, () => void refresh());
    const subs = [
      listenEvent(eventNames.dataChanged, () => coalescer.trigger()),
      listenEvent<Settings>(eventNames.settingsChanged, (next) => {
        if (next && typeof next === 'object') settingsQueue.report(next);
      }),
    ];
    // The settings came with the start, read before these subscriptions
    // existed: a change in between (a pause from the tray as the window
    // opens) is read once they are in place, as the back end answers in order.
    void Promise.all(subs)
      .then(() => ipcCommands.getSettings())
      .then(
        (next) => {
          if (alive.current) settingsQueue.readBack(next);
        },
        () => {},
      );
    // Every minute while the window can be seen, and when it comes back.
    const stopPeriod = everyWhileVisible(RELOAD_PERIOD_MS, () => void refresh());
    // The lists change only once the answers are in, never in this effect.
    if (!readAtMount.current) void refresh();
    readAtMount.current = false;
    return () => {
      alive.current = false;
      coalescer.cancel();
      subs.forEach(releaseEvent);
      stopPeriod();
    };
  }, [refresh, settingsQueue]);

  const { categories, reminders, agenda, stats } = lists;
  const byId = useMemo(() => new Map(categories.map((c) => [c.id, c])), [categories]);
  const categoryById = useCallback(
    (id: number | null | undefined) => (id == null ? undefined : byId.get(id)),
    [byId],
  );
  const colorOf = useCallback(
    (item: Colored) =>
      item.gradientId || categoryById(item.categoryId)?.gradientId || DEFAULT_COLOR,
    [categoryById],
  );

  const store = useMemo<Store>(
    () => ({
      boot,
      settings,
      theme,
      categories,
      reminders,
      agenda,
      stats,
      categoryById,
      colorOf,
      refresh,
      updateSettings,
      setCategories,
      toast,
      run,
    }),
    [
      boot,
      settings,
      theme,
      categories,
      reminders,
      agenda,
      stats,
      categoryById,
      colorOf,
      refresh,
      updateSettings,
      setCategories,
      toast,
      run,
    ],
  );

  return <StoreContext.Provider value={store}>{children}</StoreContext.Provider>;
}
