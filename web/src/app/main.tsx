import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { MainPage } from './MainPage';
import { watchMotion } from '../shared';

watchMotion();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <MainPage />
  </StrictMode>,
);
