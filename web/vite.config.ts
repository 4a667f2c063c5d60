import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { PRODUCT_LINE } from './src/shared/settings.ts';

// Two pages share one bundle graph: the application page (index.html) and the
// setup wizard (setup.html). The output is embedded into the native programs and
// served under a strict content security policy, so nothing may end up inline:
// images stay files (no data: inlining) and no module-preload polyfill is injected.
export default defineConfig({
  plugins: [
    react(),
    {
      name: 'calvex-html-settings',
      transformIndexHtml: (html) => html.replaceAll('%PRODUCT_LINE%', PRODUCT_LINE),
    },
  ],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        index: resolve(import.meta.dirname, 'index.html'),
        setup: resolve(import.meta.dirname, 'setup.html'),
      },
      output: {
        // One chunk for what both pages share: the libraries and the shared module.
        codeSplitting: {
          groups: [{ name: 'shared', test: /node_modules|[\\/]src[\\/]shared[\\/]/ }],
        },
      },
    },
  },
});
