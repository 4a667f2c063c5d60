// An instance the frame cannot reach: the frame shows our error document with
// the cause and fires its load event, so the application view stops waiting;
// the document has no rights; once the instance answers, the reload button and
// a later navigation bring its page.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import net from 'node:net';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  count,
  framedEnv as env,
  inInstanceFrame,
  instanceFrameCss as frameCss,
  openInstance,
} from './harness/instance_frame.mjs';
import { freePort, launch, programs, startDisplay, tempDir, waitFor } from './harness/program.mjs';
import { click, savePicture, textOf } from './harness/ui.mjs';


function listen(server, port = 0) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server.address().port));
  });
}

function closeServer(server) {
  return new Promise((resolve) => {
    server.closeAllConnections?.();
    server.close(() => resolve());
  });
}

// A server that accepts connections and ends each one at once, before any answer.
async function closingServer() {
  const server = net.createServer((socket) => socket.destroy());
  return { server, port: await listen(server) };
}

// An HTTPS server with a self-signed certificate made for this run.
async function selfSignedServer(dir) {
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert,
    '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: 'ignore' });
  const server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (req, res) =>
    res.writeHead(200, { 'Content-Type': 'text/html' }).end('<p id="erp">TLS</p>'));
  return { server, port: await listen(server) };
}

// The instance's web UI and sign-out page.
function instanceServer() {
  return http.createServer((req, res) => {
    const { pathname } = new URL(req.url, 'http://host');
    const page = { '/': '<h1 id="erp">ERP Web UI</h1>', '/logout': '<h1 id="logout">Abgemeldet</h1>' }[pathname];
    res.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' }).end(page ?? '');
  });
}

let display;
let app;
let dir;
const servers = [];
before(async () => {
  display = await startDisplay();
  dir = tempDir('calvex-frame-errors-');
  app = await launch({ program: programs.desktop, display, env });
  await app.ready();
});
after(async () => {
  await app?.stop();
  await Promise.all(servers.map(closeServer));
  await display?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

// The overlay "Wird geladen…" has given way to the frame.
function overlayGone() {
  return waitFor(() => count(app.session, '[data-testid="frame-loading"]').then((n) => n === 0), {
    what: 'the loading overlay to give way',
  });
}

// What the error document in the frame says.
function errorDocument() {
  return inInstanceFrame(app.session, async () => ({
    title: await textOf(app.session, 'h1'),
    host: await textOf(app.session, '.host'),
    cause: await textOf(app.session, '.cause strong'),
    retry: await textOf(app.session, '.retry'),
  }));
}

describe('a frame whose instance cannot be reached', () => {
  // The address of a local server of the kind `serve` makes (kept until the end).
  const onLoopback = (serve, scheme = 'http') => async () => {
    const { server, port } = await serve();
    if (server) servers.push(server);
    return { url: `${scheme}://127.0.0.1:${port}`, host: `127.0.0.1:${port}` };
  };
  const cases = [
    { name: 'refused port', start: onLoopback(async () => ({ port: await freePort() })), cause: 'Verbindung abgelehnt.' },
    { name: 'connection closed at once', start: onLoopback(closingServer), cause: 'Verbindung abgebrochen.' },
    {
      name: 'unknown host',
      start: async () => ({ url: 'http://calvex-instance.invalid', host: 'calvex-instance.invalid' }),
      cause: 'Adresse unbekannt.',
    },
    {
      name: 'self-signed certificate',
      start: onLoopback(() => selfSignedServer(dir), 'https'),
      cause: 'Zertifikat nicht vertrauenswürdig.',
    },
  ];

  for (const { name, start, cause } of cases) {
    test(`${name}: the frame shows the cause and the view stops waiting`, async (t) => {
      const { url, host } = await start();
      const began = Date.now();
      await openInstance(app, url);
      await overlayGone();
      t.diagnostic(`the frame reported back after ${((Date.now() - began) / 1000).toFixed(1)} s`);
      const shown = await waitFor(() => errorDocument().catch(() => null), { what: 'the error document' });
      assert.deepEqual(shown, {
        title: 'Instanz nicht erreichbar',
        host,
        cause,
        retry: 'Mit „Neu laden“ in der Titelleiste versuchst du es erneut.',
      });
      await savePicture(display, 'Calvex Desktop', `frame-error-${name.replaceAll(' ', '-')}.png`);
    });
  }

  test('the error document has no rights: another origin, no script, no command', async () => {
    const { server, port } = await closingServer();
    servers.push(server);
    await openInstance(app, `http://127.0.0.1:${port}`);
    await overlayGone();
    await waitFor(() => errorDocument().catch(() => null), { what: 'the error document' });

    // The application page cannot look into it: it does not share the app origin.
    const seen = await app.session.execute(
      `const frame = document.querySelector(arguments[0]);
       return { sandbox: frame.getAttribute('sandbox'), readable: frame.contentDocument !== null };`,
      frameCss,
    );
    assert.deepEqual(seen, { sandbox: '', readable: false });

    const inside = await inInstanceFrame(app.session, () =>
      app.session.executeAsync(
        `const done = arguments[0];
         const policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]').content;
         fetch('ipc://localhost/' + encodeURIComponent('setup_package_version'), {
           method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}',
         }).then(async (r) => done({ policy, status: r.status, body: await r.text() }),
                 (e) => done({ policy, refused: String(e) }));`,
      ),
    );
    assert.match(inside.policy, /^default-src 'none'; style-src 'sha256-[A-Za-z0-9+/]+=*'$/);
    assert.notEqual(inside.status, 200, `the call was answered: ${JSON.stringify(inside)}`);
    // The document's own scripts: nothing of ours runs there.
    assert.equal(
      await inInstanceFrame(app.session, () => app.session.execute(`return document.scripts.length;`)),
      0,
    );
  });
});

describe('an instance that comes back', () => {
  test('a later navigation and the reload button load its pages', async () => {
    const port = await freePort();
    await openInstance(app, `http://127.0.0.1:${port}`);
    await overlayGone();
    const shown = await waitFor(() => errorDocument().catch(() => null), { what: 'the error document' });
    assert.equal(shown.cause, 'Verbindung abgelehnt.');

    const server = instanceServer();
    servers.push(server);
    await listen(server, port);

    await click(app.session, 'button[aria-label="Abmelden"]');
    await waitFor(async () => (await inInstanceFrame(app.session, () => textOf(app.session, '#logout')).catch(() => null)) === 'Abgemeldet', {
      what: 'the sign-out page in the frame',
    });

    await click(app.session, 'button[aria-label="Neu laden"]');
    await waitFor(async () => (await inInstanceFrame(app.session, () => textOf(app.session, '#erp')).catch(() => null)) === 'ERP Web UI', {
      what: 'the instance page in the frame',
    });
    await overlayGone();
    // A frame of the instance keeps the rights the page gave it.
    assert.match(
      await app.session.execute(`return document.querySelector(arguments[0]).getAttribute('sandbox');`, frameCss),
      /allow-same-origin/,
    );
  });
});
