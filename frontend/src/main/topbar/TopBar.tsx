// The band at the top of the main window: brand, navigation and the
// window-wide actions.
import { CalendarCheck, ListChecks, Plus, Settings as SettingsIcon, Sun, Timer, TrendingUp } from 'lucide-react';
import type { ReactNode } from 'react';
import { onDragRegionMouseDown } from '../frame/drag';
import { routeLabel, type Route } from '../frame/nav';

export interface TopBarProps {
  route: Route;
  navigate: (route: Route) => void;
  onNew: () => void;
}

const tabs: ReadonlyArray<{ route: Route; key: string; icon: ReactNode }> = [
  { route: 'today', key: '1', icon: <Sun size={16} aria-hidden="true" /> },
  { route: 'reminders', key: '2', icon: <ListChecks size={16} aria-hidden="true" /> },
  { route: 'focus', key: '3', icon: <Timer size={16} aria-hidden="true" /> },
  { route: 'progress', key: '4', icon: <TrendingUp size={16} aria-hidden="true" /> },
];

export function TopBar({ route, navigate, onNew }: TopBarProps) {
  return (
    <header className="topbar" data-drag-region onMouseDown={onDragRegionMouseDown}>
      <div className="topbar-brand" data-drag-region>
        <CalendarCheck size={28} aria-hidden="true" className="brand-mark" />
        <span className="brand-name">Ivlora</span>
      </div>
      <nav className="topbar-nav" aria-label="Main">
        {tabs.map((t) => (
          <button
            key={t.route}
            type="button"
            className="nav-tab"
            aria-current={route === t.route ? 'page' : undefined}
            title={`${routeLabel(t.route)} (Ctrl+${t.key})`}
            onClick={() => navigate(t.route)}
          >
            {t.icon}
            <span>{routeLabel(t.route)}</span>
          </button>
        ))}
        <span className="nav-sep" aria-hidden="true" />
        <button
          type="button"
          className="nav-tab nav-icon"
          aria-label="Settings"
          aria-current={route === 'settings' ? 'page' : undefined}
          title="Settings (Ctrl+,)"
          onClick={() => navigate('settings')}
        >
          <SettingsIcon size={16} aria-hidden="true" />
        </button>
      </nav>
      <div className="topbar-actions">
        <button
          type="button"
          className="button button-primary new-button"
          aria-label="New reminder"
          title="New reminder (Ctrl+N)"
          onClick={onNew}
        >
          <Plus size={16} aria-hidden="true" />
          <span>New</span>
        </button>
      </div>
    </header>
  );
}
