// Serves the built pages (web/dist) on 127.0.0.1, HTML with the application
// build's content security policy as a header, the way the desktop program does.
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readFileSync, existsSync } from 'node:fs';

const WEB_DIR = resolve(fileURLToPath(import.meta.url), '../../../..');
// CTest names the build folder's dist; by hand, npm run build writes web/dist.
export const DIST_DIR = resolve(process.env.CALVEX_WEB_DIST ?? join(WEB_DIR, 'dist'));

/**
 * The policy of the application build, read from its configuration. Without that file
 * the pages would be tested under a policy of the test's own, so its absence fails.
 */
export function applicationPolicy() {
  const config = join(WEB_DIR, '..', 'config', 'app.conf.json');
  const policy = JSON.parse(readFileSync(config, 'utf8')).app?.security?.csp;
  if (typeof policy !== 'string' || policy === '') throw new Error(`${config} names no content security policy`);
  return policy;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.json': 'application/json',
};

export async function startDistServer({ policy = applicationPolicy() } = {}) {
  if (!existsSync(join(DIST_DIR, 'index.html'))) {
    throw new Error(`${DIST_DIR} has no index.html: run "npm run build" first`);
  }
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = normalize(join(DIST_DIR, path === '/' ? 'index.html' : path));
    if (!file.startsWith(DIST_DIR + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      const type = TYPES[extname(file)] ?? 'application/octet-stream';
      const headers = { 'Content-Type': type, 'Cache-Control': 'no-store' };
      if (type.startsWith('text/html') && policy) headers['Content-Security-Policy'] = policy;
      res.writeHead(200, headers).end(body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    policy,
    close: () => new Promise((ok) => server.close(ok)),
  };
}
