import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../shared';

function Placeholder() {
  return <div className="h-full" />;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Placeholder />
  </StrictMode>,
);
