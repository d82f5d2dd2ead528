import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/colors.css';
import { NotifyPage } from './NotifyPage';
import './notify.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <NotifyPage />
  </StrictMode>,
);
