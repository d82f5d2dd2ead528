import '../lib/immediate';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../lib/colors.css';
import { TimerPill } from './TimerPill';
import './timer.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <TimerPill />
  </StrictMode>,
);
