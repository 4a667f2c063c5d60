import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { SetupWizard } from './SetupWizard';
import { watchMotion } from '../shared';
import './setup.css';

watchMotion();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <SetupWizard />
  </StrictMode>,
);
