// Builds the React floor page (index.html and its script) into the folder
// given, with the front end's own Vite and React (web/node_modules), so the
// floor runs the library version the program ships.
//
//   node bench/desktop/react_floor/build.mjs <out-dir>
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const here = import.meta.dirname;
const web = path.resolve(here, '../../../web');
const fromWeb = createRequire(path.join(web, 'package.json'));
const outDir = process.argv[2];
if (!outDir) throw new Error('usage: build.mjs <out-dir>');

const { build } = await import(pathToFileURL(fromWeb.resolve('vite')).href);
await build({
  root: here,
  configFile: false,
  logLevel: 'warn',
  base: '/',
  define: { 'process.env.NODE_ENV': '"production"' },
  resolve: {
    alias: {
      react: path.dirname(fromWeb.resolve('react/package.json')),
      'react-dom': path.dirname(fromWeb.resolve('react-dom/package.json')),
    },
  },
  build: {
    outDir: path.resolve(outDir),
    emptyOutDir: true,
    modulePreload: { polyfill: false },
  },
});
