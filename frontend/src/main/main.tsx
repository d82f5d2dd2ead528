import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../lib/colors.css';
import { AppRoot } from './frame/AppRoot';
import './main.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
