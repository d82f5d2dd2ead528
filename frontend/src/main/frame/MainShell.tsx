// The screen host: routes, the hash, shortcuts, and everything drawn over
// the screens (tour, editor, chooser, consent, toasts).
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ComponentType } from 'react';
import { eventNames, ipcCommands, listenEvent, releaseEvent } from '../../lib/bridge';
import { readStored, storageKeys, writeStored } from '../../lib/storage';
import { prefersReducedMotion } from '../../vocabulary/theme';
import { EditorHost } from '../editor/EditorHost';
import { FocusScreen } from '../focus/FocusScreen';
import { ProgressScreen } from '../progress/ProgressScreen';
import { RemindersScreen } from '../reminders/RemindersScreen';
import { ReminderChooser } from '../settings/ReminderChooser';
import { SettingsScreen } from '../settings/SettingsScreen';
import { TodayScreen } from '../today/TodayScreen';
import { TopBar } from '../topbar/TopBar';
import { UsageConsent } from '../topbar/UsageConsent';
import { TourHost } from '../tour/TourHost';
import { focusFirst, focusLost, isTab } from '../shared/focus';
import { useEditor } from './editor';
import { routeLabel, type Nav, type Route, type ScreenProps, type TypeFilter } from './nav';
import { shortcutFor } from './shortcuts';
import { useStore } from './store';
import { ToastStack } from './ToastStack';

const screens: Readonly<Record<Route, ComponentType<ScreenProps>>> = {
  today: TodayScreen,
  reminders: RemindersScreen,
  focus: FocusScreen,
  progress: ProgressScreen,
  settings: SettingsScreen,
};

/**
 * A new screen shows after two frames, so its entry can be animated; the
 * screen the window opens on comes with the window's first frame.
 */
function useEntered(route: Route): boolean {
  const [entered, setEntered] = useState<Route | null>(route);
  const still = prefersReducedMotion();
  useLayoutEffect(() => {
    if (still) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => setEntered(route));
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [route, still]);
  return still || entered === route;
}

export function MainShell() {
  const store = useStore();
  const { settings, boot, toast, categories } = store;
  const editor = useEditor();
  const [route, setRoute] = useState<Route>('today');
  const [chosenFilter, setFilter] = useState<TypeFilter>('all');
  // A type that is gone (deleted, or replaced by an import) takes its filter
  // with it: the screen shows every reminder again rather than hiding some.
  const filter: TypeFilter =
    chosenFilter !== 'all' && !categories.some((c) => c.id === chosenFilter) ? 'all' : chosenFilter;
  // Forgotten too, so a later type that gets the same id does not bring it back.
  if (filter !== chosenFilter) setFilter(filter);
  const [chooserOpen, setChooserOpen] = useState(false);
  const [touring, setTouring] = useState(false);
  const mainRef = useRef<HTMLElement>(null);

  const nav = useMemo<Nav>(
    () => ({
      route,
      go: setRoute,
      filter,
      setFilter,
      openChooser: () => setChooserOpen(true),
      chooserOpen,
    }),
    [route, filter, chooserOpen],
  );

  // Failures of do-not-disturb come as events with their text.
  useEffect(() => {
    const sub = listenEvent<string>(eventNames.dndFailed, (text) => {
      toast(typeof text === 'string' && text ? text : 'Do Not Disturb could not be changed.', 'error');
    });
    return () => releaseEvent(sub);
  }, [toast]);

  // A first launch leaves the guided tour for after the welcome and consent.
  const welcomeShownAtStart = useRef(settings.welcomeShown);
  useEffect(() => {
    if (!welcomeShownAtStart.current && readStored(storageKeys.tour) === null) {
      writeStored(storageKeys.tour, 'pending');
    }
  }, []);

  // The screens share one scrolling area: a new screen starts at its top,
  // not where the last one was left, and before it is first drawn.
  useLayoutEffect(() => {
    const main = mainRef.current;
    if (main) main.scrollTop = 0;
  }, [route]);

  useEffect(() => {
    try {
      history.replaceState(null, '', `#/${route}`);
    } catch {
      // A page without history (tests, odd schemes) simply keeps its URL.
    }
  }, [route]);

  // Focus rings show only for keyboard users.
  useEffect(() => {
    const root = document.documentElement;
    const onKey = (e: KeyboardEvent) => {
      if (isTab(e)) root.dataset.nav = 'key';
    };
    const onPointer = () => {
      root.dataset.nav = 'pointer';
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('pointerdown', onPointer, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('pointerdown', onPointer, true);
    };
  }, []);

  // The latest values the shortcuts act on, without re-registering per change.
  const showConsent = settings.usageChoice === 'unset' && settings.welcomeShown && !chooserOpen;
  // Under the consent or the tour the page behind takes neither keys nor focus.
  const resting = showConsent || touring;
  const latest = useRef({ route, filter, open: editor.open, blocked: resting });
  useLayoutEffect(() => {
    latest.current = { route, filter, open: editor.open, blocked: resting };
  });

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = shortcutFor(e);
      if (!action) return;
      // The consent is answered, or the tour ended, before anything else
      // happens; only closing the window stays possible.
      if (latest.current.blocked && action.kind !== 'close') {
        e.preventDefault();
        return;
      }
      e.preventDefault();
      const now = latest.current;
      switch (action.kind) {
        case 'route':
          if (action.route === 'reminders') setFilter('all');
          setRoute(action.route);
          break;
        case 'new':
          now.open(
            now.route === 'reminders' && now.filter !== 'all' ? { categoryId: now.filter } : {},
          );
          break;
        case 'close':
          ipcCommands.hideMain().catch(() => {});
          break;
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  // The tour holds the focus on its card while the page rests; when it ends
  // the focus goes back where it was, or to the screen the tour ended on,
  // never to the page's body.
  const tourFocus = useRef<{ before: Element | null } | null>(null);
  const onTourRunning = useCallback((running: boolean) => {
    if (running && !tourFocus.current) tourFocus.current = { before: document.activeElement };
    setTouring(running);
  }, []);
  useEffect(() => {
    const ended = tourFocus.current;
    if (touring || !ended) return;
    tourFocus.current = null;
    const active = document.activeElement;
    if (active && active !== document.body && active.isConnected) return;
    const before = ended.before;
    if (before instanceof HTMLElement && before !== document.body && before.isConnected && !before.closest('[inert]')) {
      before.focus({ preventScroll: true });
      if (document.activeElement === before) return;
    }
    mainRef.current?.focus({ preventScroll: true });
  }, [touring]);

  // The editor and the chooser give the focus back to the control that
  // opened them; when what they did took that control away, to the screen.
  const overlay = editor.args !== null || chooserOpen;
  const hadOverlay = useRef(overlay);
  useLayoutEffect(() => {
    if (hadOverlay.current && !overlay && focusLost()) focusFirst([mainRef.current]);
    hadOverlay.current = overlay;
  }, [overlay]);

  const entered = useEntered(route);
  const Screen = screens[route];
  // The same element while route and nav stay, so opening the editor or a
  // toast does not draw the screen under it again.
  const screen = useMemo(() => <Screen nav={nav} />, [Screen, nav]);

  return (
    <>
      <TourHost nav={nav} blocked={chooserOpen || editor.args !== null} onRunning={onTourRunning} />
      <div className="shell" data-platform={boot.platform} inert={resting}>
        <TopBar
          route={route}
          navigate={(next) => {
            if (next === 'reminders') setFilter('all');
            setRoute(next);
          }}
          onNew={() => editor.open(route === 'reminders' && filter !== 'all' ? { categoryId: filter } : {})}
        />
        <main
          ref={mainRef}
          className="main-area"
          tabIndex={-1}
          aria-label={route === 'today' ? 'Today' : routeLabel(route)}
        >
          <div className={entered ? 'screen screen-in' : 'screen'} key={route}>
            {screen}
          </div>
        </main>
      </div>
      <EditorHost />
      {chooserOpen ? <ReminderChooser onClose={() => setChooserOpen(false)} /> : null}
      {showConsent ? <UsageConsent /> : null}
      <ToastStack />
    </>
  );
}
