// The browser anchor of the start and memory benchmarks: Debian's Chromium in
// app mode showing the same front end, built as the program embeds it, from a
// static server on 127.0.0.1.
//
// The server sends every file with a validator and `no-cache`, so Chromium
// revalidates each request (the benchmark sees it) and keeps its HTTP and
// compiled-code caches across starts, as a browser profile does. Into the
// application page it puts one classic script ahead of the page's own, a
// stand-in for the host's bridge object: `invoke` is a POST to the same server,
// which answers the commands the start path sends as the host would in
// thin-client mode (the boot status, the event subscription, the version and
// update check). The page so does the same round trips in both; the host's
// HTTP-client plugin is refused, and the page's own fetch takes over as it
// does in the program when that fails.
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { isAlive, waitFor } from '../../tests/e2e/harness/program.mjs';
import { processTree } from './whole_program.mjs';

export const chromiumBinary = process.env.CALVEX_CHROMIUM ?? '/usr/bin/chromium';

const now = () => process.hrtime.bigint();

const shim = `(() => {
  let nextId = 1;
  const handlers = new Map();
  async function invoke(cmd, args) {
    const response = await fetch('/ipc/' + encodeURIComponent(cmd), {
      method: 'POST',
      body: JSON.stringify(args === undefined ? {} : args),
      headers: { 'Content-Type': 'application/json' },
    });
    const body = await response.json();
    if (response.status === 200) return body;
    throw body;
  }
  async function listen(event, handler) {
    const id = await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: nextId++ });
    handlers.set(id, handler);
    return id;
  }
  async function unlisten(event, eventId) {
    handlers.delete(eventId);
    await invoke('plugin:event|unlisten', { event, eventId });
  }
  window.__CALVEX_INTERNALS__ = Object.freeze({
    metadata: Object.freeze({ windowLabel: 'main', webviewLabel: 'main' }),
    invoke, listen, unlisten,
    deliverEvent: (message) => handlers.get(message.id)?.(message),
  });
})();
`;

// The host's answers in thin-client mode.
function answer(cmd, state) {
  switch (cmd) {
    case 'get_erp_boot_status':
      return [200, { ready: true, instanceUrl: '', managedByApp: false, message: 'Thin client — Instanz verbinden.', error: null }];
    case 'plugin:event|listen':
      return [200, ++state.events];
    case 'plugin:event|unlisten':
      return [200, null];
    case 'setup_package_version':
      return [200, '1.1.0'];
    case 'setup_check_update':
      return [200, { current: '1.1.0', available: '1.1.0', updateAvailable: false }];
    default:
      return [400, `${cmd}: not available in the browser anchor`];
  }
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

// Serves `dist` on 127.0.0.1. `firstRequest(part)` resolves with the
// monotonic time (ns, bigint) of the next request whose path contains `part`.
export async function serveFrontEnd(dist) {
  const files = new Map();
  for (const name of fs.readdirSync(dist, { recursive: true })) {
    const file = path.join(dist, name);
    if (!fs.statSync(file).isFile()) continue;
    let body = fs.readFileSync(file);
    if (name === 'index.html') {
      body = Buffer.from(String(body).replace('<title>', '<script src="/bridge-shim.js"></script>\n    <title>'));
    }
    files.set(`/${name.split(path.sep).join('/')}`, body);
  }
  files.set('/bridge-shim.js', Buffer.from(shim));
  // Stores an instance address the way the page does, then opens the page.
  files.set(
    '/seed.html',
    Buffer.from(
      '<!doctype html><script>localStorage.setItem("instanceUrl", ' +
        'new URLSearchParams(location.search).get("instance")); location.replace("/");</script>',
    ),
  );
  const state = { events: 0 };
  const watchers = [];

  const server = http.createServer(async (req, res) => {
    const at = now();
    const { pathname } = new URL(req.url, 'http://anchor');
    for (const [i, w] of [...watchers.entries()].reverse()) {
      if (!pathname.includes(w.part)) continue;
      watchers.splice(i, 1);
      w.resolve(at);
    }
    let body = '';
    for await (const chunk of req) body += chunk;
    if (req.method === 'POST' && pathname.startsWith('/ipc/')) {
      const [status, value] = answer(decodeURIComponent(pathname.slice(5)), state);
      return res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(value));
    }
    const file = files.get(pathname === '/' ? '/index.html' : pathname);
    if (!file) return res.writeHead(404).end();
    const tag = `"${crypto.createHash('sha1').update(file).digest('hex')}"`;
    const headers = { ETag: tag, 'Cache-Control': 'no-cache' };
    if (req.headers['if-none-match'] === tag) return res.writeHead(304, headers).end();
    res
      .writeHead(200, { ...headers, 'Content-Type': types[path.extname(pathname || '.html')] ?? 'text/html' })
      .end(file);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    firstRequest: (part) => new Promise((resolve) => watchers.push({ part, resolve })),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Starts Chromium in app mode on `url` with its own profile folder; the
// result's stop() ends its whole process tree.
export function startChromium({ url, display, profile, width = 1440, height = 900, position = null }) {
  const env = { ...process.env, DISPLAY: display.display, HOME: profile };
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const started = now();
  const child = spawn(
    chromiumBinary,
    [
      `--app=${url}`,
      `--user-data-dir=${path.join(profile, 'chromium')}`,
      `--window-size=${width},${height}`,
      ...(position ? [`--window-position=${position.x},${position.y}`] : []),
      // Without these a fresh profile opens its welcome and keyring dialogs.
      '--no-first-run',
      '--no-default-browser-check',
      '--password-store=basic',
      // Chromium refuses its sandbox to root (a build machine's container).
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    ],
    { env, stdio: ['ignore', 'ignore', 'pipe'] },
  );
  let log = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => (log = (log + chunk).slice(-20000)));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  return {
    started,
    child,
    pid: () => child.pid,
    log: () => log,
    exited,
    async stop() {
      const tree = processTree(child.pid);
      if (isAlive(child.pid)) process.kill(child.pid, 'SIGTERM');
      await waitFor(() => tree.every((p) => !isAlive(p)), { timeout: 15000, what: 'Chromium to end' }).catch(() => {
        for (const p of tree.filter(isAlive)) process.kill(p, 'SIGKILL');
      });
      await exited;
    },
  };
}

export const chromiumPresent = () => fs.existsSync(chromiumBinary);
