import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
// The shared styles come before the screens' own, which refine them.
import '../lib/colors.css';
import './main.css';
import './shared/controls.css';
import './frame/frame.css';
import './topbar/topbar.css';
import './shared/menus.css';
import './topbar/letters.css';
import './shared/screens.css';
import { AppRoot } from './frame/AppRoot';
import { readAtStart } from './frame/startReads';

readAtStart();
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
