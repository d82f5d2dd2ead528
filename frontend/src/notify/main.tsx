import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../lib/colors.css';
import { NotifyPage } from './NotifyPage';
import './notify.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <NotifyPage />
  </StrictMode>,
);
