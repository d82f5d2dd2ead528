import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../styles/colors.css';
import { MainFrame } from './MainFrame';
import './main.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <MainFrame />
  </StrictMode>,
);
