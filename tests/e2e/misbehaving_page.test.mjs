// What a page that misbehaves can do to the host, against the real program:
// refused calls from a framed page cost nothing, deep JSON is refused, a
// page's HTTP requests go with it, a server that never answers or whose body
// is left unread holds nothing else back.
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { inAppPage, programForSuite } from './harness/app_page.mjs';
import { frameOutside, inFrame } from './harness/frames.mjs';
import { isAlive, waitFor } from './harness/program.mjs';
import { servePages } from './harness/servers.mjs';

const suite = programForSuite();
let outside;
before(async () => {
  outside = await servePages({ '/erp': '<!doctype html><title>ERP</title><p id="erp">ERP web UI</p>' });
});
after(async () => outside?.close());

test('a huge refused call from a framed page is answered without being read', async () => {
  const frame = await frameOutside(suite.app.session, `${outside.origin}/erp`);
  const refused = await inFrame(
    suite.app.session,
    frame,
    `const done = arguments[0];
     const body = '['.repeat(3e7) + ']'.repeat(3e7);
     fetch('ipc://localhost/plugin%3Aapp%7Cversion', {
       method: 'POST', headers: { 'Content-Type': 'application/json' }, body,
     }).then(async (r) => done({ status: r.status, body: await r.json() }), (e) => done({ error: String(e) }));`,
  );
  assert.deepEqual(refused, { status: 403, body: 'Command plugin:app|version not allowed by ACL' });
  assert.ok(isAlive(suite.app.pid));
  assert.deepEqual(await suite.app.session.invoke('setup_package_version'), { ok: '1.1.0' });
});

test('deeply nested JSON from the application page is refused and the host lives on', async () => {
  const deep = (n) => '['.repeat(n) + ']'.repeat(n);
  const answers = await inAppPage(
    suite.app.session,
    `const [a, b] = args;
     return Promise.all([
       send('plugin:event|emit', '{"event":"x","payload":' + a + '}'),
       send('plugin:http|fetch', '{"clientConfig":{"method":' + b + ',"url":"http://localhost:1/"}}'),
     ]);`,
    deep(50000),
    deep(50000),
  );
  const refusal = { status: 400, body: 'request body nested too deeply (more than 128 levels)' };
  assert.deepEqual(answers, [refusal, refusal]);
  assert.ok(isAlive(suite.app.pid));
  assert.deepEqual(await suite.app.session.invoke('plugin:event|emit', { event: 'x', payload: JSON.parse(deep(100)) }), {
    ok: null,
  });
});

test('requests a page opened and never sent go with it when it reloads', async () => {
  const url = `http://localhost:${new URL(outside.origin).port}/erp`;
  const opened = await suite.app.session.executeAsync(
    `const [url, done] = arguments;
     const open = () => window.__CALVEX_INTERNALS__.invoke('plugin:http|fetch', {
       clientConfig: { method: 'GET', url, headers: [], data: null },
     }).then(() => 'ok', (e) => String(e));
     Promise.all(Array.from({ length: 300 }, open)).then(done);`,
    url,
  );
  assert.equal(opened.filter((a) => a === 'ok').length, 256);
  assert.ok(opened.includes('too many open HTTP requests'));

  await suite.app.reload();
  const again = await suite.app.session.invoke('plugin:http|fetch', {
    clientConfig: { method: 'GET', url, headers: [], data: null },
  });
  assert.ok(typeof again.ok === 'number', JSON.stringify(again));
});

test('requests to a server that never answers leave the other commands free', async () => {
  const held = [];
  let closed = 0;
  const silent = net.createServer((socket) => {
    held.push(socket);
    socket.resume(); // reads the request, answers nothing
    socket.on('close', () => closed++);
  });
  await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${silent.address().port}/never`;
  try {
    const opened = await suite.app.session.executeAsync(
      `const [url, done] = arguments;
       const invoke = window.__CALVEX_INTERNALS__.invoke;
       Promise.all(Array.from({ length: 64 }, () =>
         invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url, headers: [], data: null } })))
         .then((rids) => {
           window.__hanging = rids.map((rid) => invoke('plugin:http|fetch_send', { rid }).catch(String));
           done(rids.length);
         }, (e) => done(String(e)));`,
      url,
    );
    assert.equal(opened, 64);
    await waitFor(() => held.length === 64, { what: '64 connections' });
    const missing = path.join(os.tmpdir(), 'calvex-missing', 'x');
    assert.deepEqual(await suite.app.session.invoke('plugin:fs|exists', { path: missing }), {
      err: `forbidden path: ${missing}`,
    });
  } finally {
    await suite.app.reload();
    await waitFor(() => closed === held.length, { what: 'the reload ends every hanging request' });
    await new Promise((resolve) => silent.close(resolve));
  }
});

test('a large body left unread holds back its server and is read whole later', async () => {
  const size = 24 * 1024 * 1024;
  const body = Buffer.alloc(size);
  for (let i = 0; i < size; i++) body[i] = (i * 7) % 251;
  let written = 0;
  let waitingSince = null; // when the server last found no room to write
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Length': size });
    const send = (offset) => {
      waitingSince = null;
      while (offset < size) {
        const chunk = body.subarray(offset, offset + 64 * 1024);
        offset += chunk.length;
        written = offset;
        if (!res.write(chunk)) {
          waitingSince = Date.now();
          return res.once('drain', () => send(offset));
        }
      }
      res.end();
    };
    send(0);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/large`;
  try {
    const sent = await suite.app.session.executeAsync(
      `const [url, done] = arguments;
       const invoke = window.__CALVEX_INTERNALS__.invoke;
       invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url, headers: [], data: null } })
         .then((rid) => invoke('plugin:http|fetch_send', { rid }))
         .then((answer) => { window.__large = answer.rid; done(answer.status); }, (e) => done(String(e)));`,
      url,
    );
    assert.equal(sent, 200);
    await waitFor(() => waitingSince !== null && Date.now() - waitingSince > 500, {
      what: 'the server waits for the host to read on',
    });
    assert.ok(written < size / 2, `the server wrote only what the host let it (${written} of ${size} bytes)`);
    const read = await suite.app.session.executeAsync(
      `const done = arguments[0];
       window.__CALVEX_INTERNALS__.invoke('plugin:http|fetch_read_body', { rid: window.__large }).then(({ base64 }) => {
         const bytes = atob(base64);
         let wrong = -1;
         for (let i = 0; i < bytes.length; i++) if (bytes.charCodeAt(i) !== (i * 7) % 251) { wrong = i; break; }
         done({ length: bytes.length, wrong });
       }, (e) => done(String(e)));`,
    );
    assert.deepEqual(read, { length: size, wrong: -1 });
  } finally {
    await new Promise((resolve) => server.close(resolve));
  }
});
