// The band at the top of the main window: brand and letters, navigation,
// and the window-wide actions (update, support, pause, new reminder).
import {
  ArrowDown,
  Coffee,
  ListChecks,
  Pause,
  Plus,
  Settings as SettingsIcon,
  Sun,
  Timer,
  TrendingUp,
} from 'lucide-react';
import type { ReactNode } from 'react';
import { formatTime } from '../../vocabulary/format';
import type { UpdateStatus } from '../../lib/types';
import { onDragRegionMouseDown } from '../frame/drag';
import { routeLabel, type Route } from '../frame/nav';
import { useStore } from '../frame/store';
import { BrandMark } from './art';
import { LetterHost } from './Letters';
import { PauseMenu } from '../shared/PauseMenu';
import { useOpenSupportPage } from '../shared/support';
import { useUpdateStatus } from '../shared/update';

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

const UPDATE_STATES = new Set(['available', 'downloading', 'installing']);

/** The pill's label, or nothing when there is no update to speak of. */
export function updatePillLabel(status: UpdateStatus | null): string | undefined {
  if (!status || !UPDATE_STATES.has(status.state)) return undefined;
  if (status.state === 'available') return 'Update';
  if (status.state === 'installing') return 'Restarting…';
  if (status.progress == null) return 'Updating…';
  return `${Math.floor(status.progress * 100)}%`;
}

function UpdatePill() {
  const { status, install } = useUpdateStatus();
  const { toast } = useStore();
  const label = updatePillLabel(status);
  if (!status || !label) return null;
  const available = status.state === 'available';
  return (
    <button
      type="button"
      className="pill update-pill"
      disabled={!available}
      title={available ? `Update to ${status.version ?? ''} and restart` : label}
      onClick={() => install((text) => toast(text, 'error'))}
    >
      <ArrowDown size={15} aria-hidden="true" />
      <span>{label}</span>
    </button>
  );
}

export function TopBar({ route, navigate, onNew }: TopBarProps) {
  const { settings } = useStore();
  const openSupportPage = useOpenSupportPage();
  return (
    <header className="topbar" data-drag-region onMouseDown={onDragRegionMouseDown}>
      <div className="topbar-brand" data-drag-region>
        <div className="brand-stack">
          <BrandMark size={32} />
          <LetterHost />
        </div>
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
            <span className="nav-label">{routeLabel(t.route)}</span>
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
        <UpdatePill />
        <button
          type="button"
          className="icon-button support-button"
          aria-label="Support Ivlora"
          title="Support Ivlora: buy me a coffee"
          onClick={openSupportPage}
        >
          <Coffee size={18} aria-hidden="true" />
        </button>
        <PauseMenu
          placement="below"
          trigger={({ open, paused, toggle, menuId, ref }) => (
            <button
              ref={ref}
              type="button"
              className={paused ? 'pill pause-pill is-paused' : 'pill pause-pill'}
              aria-haspopup="menu"
              aria-expanded={open}
              aria-controls={open ? menuId : undefined}
              title={paused ? 'Change or end the pause' : 'Pause reminders for a while'}
              onClick={toggle}
            >
              {paused ? <Pause size={14} aria-hidden="true" /> : <span className="on-dot" aria-hidden="true" />}
              <span className="pill-label">
                {paused && settings.pausedUntil != null
                  ? `Paused until ${formatTime(settings.pausedUntil)}`
                  : 'Reminders on'}
              </span>
            </button>
          )}
        />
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
