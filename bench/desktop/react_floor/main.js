// The least a React front end does: the library loaded, one element rendered.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';

createRoot(document.getElementById('root')).render(createElement('p', null, 'bare'));
