// Serves the built pages (web/dist) on 127.0.0.1 under the setup program's
// content security policy.
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';

// The policy the setup program sends with its pages, read from its build
// configuration, so a page that needs more (an inline script, another font
// host) shows up here as a policy violation.
const CONFIG = new URL('../../../../config/setup.conf.json', import.meta.url);
export const SETUP_POLICY = JSON.parse(readFileSync(CONFIG, 'utf8')).app.security.csp;

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

export async function serveDist(distDir) {
  const root = resolve(distDir);
  // Without the built page every test would only time out waiting for it.
  if (!existsSync(join(root, 'setup.html'))) throw new Error(`${root} has no setup.html: run "npm run build" first`);
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = normalize(join(root, path));
    if (!file.startsWith(root + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      const headers = { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' };
      if (extname(file) === '.html') headers['Content-Security-Policy'] = SETUP_POLICY;
      response.writeHead(200, headers).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(done)),
  };
}
