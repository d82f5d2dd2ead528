// The guided tour: started once after the first launch's welcome and
// consent, and again from Settings. It moves between screens itself.
import { useCallback, useEffect, useState } from 'react';
import { readStored, storageKeys, writeStored } from '../../lib/storage';
import type { Nav } from '../frame/nav';
import { useStore } from '../frame/store';
import { registerTourOpener } from '../shared/tourControl';
import { TourView } from './TourView';
import './tour.css';

export const AUTO_START_DELAY_MS = 700;

export interface TourHostProps {
  nav: Nav;
  /** The chooser or the editor is open; the tour waits. */
  blocked: boolean;
  /** Told when the tour opens and closes, so the page behind can rest. */
  onRunning?: (running: boolean) => void;
}

export function TourHost({ nav, blocked, onRunning }: TourHostProps) {
  const { settings } = useStore();
  const [open, setOpen] = useState(false);
  const go = nav.go;

  useEffect(() => registerTourOpener(() => setOpen(true)), []);
  useEffect(() => onRunning?.(open), [open, onRunning]);

  const mayStart = settings.welcomeShown && settings.usageChoice !== 'unset' && !blocked && !open;
  useEffect(() => {
    if (!mayStart || readStored(storageKeys.tour) !== 'pending') return;
    const timer = setTimeout(() => setOpen(true), AUTO_START_DELAY_MS);
    return () => clearTimeout(timer);
  }, [mayStart]);

  const close = useCallback(() => {
    go('today');
    writeStored(storageKeys.tour, 'done');
    setOpen(false);
  }, [go]);

  return open ? <TourView go={go} onClose={close} /> : null;
}
