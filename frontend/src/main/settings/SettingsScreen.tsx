// The Settings screen: a list of sections beside the pane of the open one.
// Every control writes its setting at once; there is no Save button.
import { Clock, Coffee, Database, Monitor, SlidersHorizontal } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { readStored, storageKeys, writeStored } from '../../lib/storage';
import { ArtIcon } from '../../vocabulary/icons';
import type { ScreenProps } from '../frame/nav';
import { PauseMenu } from '../shared/PauseMenu';
import { useOpenSupportPage } from '../shared/support';
import { useUpdateStatus } from '../shared/update';
import { startTour } from '../shared/tourControl';
import { AppSection } from './AppSection';
import { DataSection } from './DataSection';
import { ScheduleSection } from './ScheduleSection';
import { ScreenSection } from './ScreenSection';
import { sectionOf, type SectionId } from './settingsRules';
import './settings.css';

const sections: ReadonlyArray<{ id: SectionId; label: string; hint: string; icon: ReactNode }> = [
  { id: 'screen', label: 'On screen', hint: 'Position, sound, snooze', icon: <Monitor size={18} aria-hidden="true" /> },
  { id: 'schedule', label: 'Schedule', hint: 'Hours, quiet time, pause', icon: <Clock size={18} aria-hidden="true" /> },
  { id: 'app', label: 'App', hint: 'Look, startup, help', icon: <SlidersHorizontal size={18} aria-hidden="true" /> },
  { id: 'data', label: 'Your data', hint: 'Back up and clean up', icon: <Database size={18} aria-hidden="true" /> },
];

export function SettingsScreen(_props: ScreenProps) {
  const [section, setSection] = useState<SectionId>(() => sectionOf(readStored(storageKeys.settingsSection)));
  const update = useUpdateStatus();
  const choose = (id: SectionId) => {
    setSection(id);
    writeStored(storageKeys.settingsSection, id);
  };
  return (
    <div className="settings-screen">
      <h1 className="screen-heading">
        <span>Settings</span>
        <span className="screen-heading-muted">Make Ivlora yours</span>
      </h1>
      <div className="settings-layout">
        <aside className="settings-side">
          <nav className="settings-sections" aria-label="Settings sections">
            {sections.map((s) => (
              <button
                key={s.id}
                type="button"
                className="settings-section"
                aria-current={s.id === section ? 'page' : undefined}
                onClick={() => choose(s.id)}
              >
                <span className="settings-section-icon">{s.icon}</span>
                <span className="settings-section-text">
                  <span className="settings-section-label">{s.label}</span>
                  <span className="settings-section-hint">{s.hint}</span>
                </span>
              </button>
            ))}
          </nav>
          <button type="button" className="settings-tour" onClick={startTour}>
            <span className="settings-section-label">Take the tour</span>
            <span className="settings-section-hint">A one-minute walk through Ivlora</span>
          </button>
          <SupportBanner />
        </aside>
        <div className="settings-pane" key={section}>
          {section === 'screen' ? (
            <ScreenSection />
          ) : section === 'schedule' ? (
            <ScheduleSection
              pauseControl={() => (
                <PauseMenu
                  placement="below"
                  trigger={({ open, paused, toggle, menuId, ref }) => (
                    <button
                      ref={ref}
                      type="button"
                      className="button"
                      aria-haspopup="menu"
                      aria-expanded={open}
                      aria-controls={open ? menuId : undefined}
                      onClick={toggle}
                    >
                      {paused ? 'Change Pause' : 'Pause…'}
                    </button>
                  )}
                />
              )}
            />
          ) : section === 'app' ? (
            <AppSection update={update} />
          ) : (
            <DataSection />
          )}
        </div>
      </div>
    </div>
  );
}

function SupportBanner() {
  const openSupportPage = useOpenSupportPage();
  return (
    <section className="support-banner" aria-label="Support Ivlora">
      <span className="support-picture">
        <ArtIcon name="icon-coffee" size={120} />
      </span>
      <h2 className="support-title">Support Ivlora</h2>
      <p className="support-text">Ivlora keeping you on track? A coffee gives it extra thrusters for the next update.</p>
      <button type="button" className="button button-primary" onClick={openSupportPage}>
        <Coffee size={16} aria-hidden="true" /> Buy Me a Coffee
      </button>
    </section>
  );
}
