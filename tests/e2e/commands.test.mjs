// Page calls through the bridge: the program's commands, the access check's
// refusals with their exact texts, and a framed page of another origin.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

import { frameOutside } from './harness/frames.mjs';
import { launch, programs, startDisplay } from './harness/program.mjs';
import { servePages } from './harness/servers.mjs';

const thinClient = {
  ready: true,
  instanceUrl: '',
  managedByApp: false,
  message: 'Thin client bereit — Instanz verbinden.',
  error: null,
};

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

// A raw POST from the page, bypassing the bridge's JSON encoding.
function rawCall(session, command, body, contentType) {
  return session.executeAsync(
    `const [command, body, type, done] = arguments;
     const headers = type ? { 'Content-Type': type } : {};
     fetch('ipc://localhost/' + encodeURIComponent(command), { method: 'POST', body, headers })
       .then(async (r) => done({ status: r.status, body: await r.json() }), (e) => done({ error: String(e) }));`,
    command,
    body,
    contentType,
  );
}

for (const [name, program] of Object.entries(programs)) {
  describe(`commands in ${name}`, () => {
    let app;
    before(async () => {
      app = await launch({ program, display, env: { CALVEX_LOCAL_ERP: undefined } });
      await app.ready();
    });
    after(async () => app?.stop());

    test('setup_package_version resolves "1.1.0" and the boot status is the thin-client status', async () => {
      assert.deepEqual(await app.session.invoke('setup_package_version'), { ok: '1.1.0' });
      assert.deepEqual(await app.session.invoke('get_erp_boot_status'), { ok: thinClient });
      assert.deepEqual(await app.session.invoke('get_erp_boot_status', { anything: [1, 2] }), { ok: thinClient });
    });

    test('names that are no command are refused by the access check', async () => {
      for (const command of ['Get_erp_boot_status', 'setup_launch ', 'plugin:opener|open_url', 'setup_packge_version']) {
        assert.deepEqual(await app.session.invoke(command), { err: `Command ${command} not allowed by ACL` });
      }
    });

    test('bad arguments are answered with their rejection and the program keeps running', async () => {
      assert.deepEqual(await app.session.invoke('plugin:event|listen', { event: 5, handler: 1 }), {
        err: 'invalid args `event` for command `plugin:event|listen`: invalid type: number `5`, expected a string',
      });
      const raw = await rawCall(app.session, 'plugin:event|listen', '\u0001\u0002', 'application/octet-stream');
      assert.deepEqual(raw, {
        status: 400,
        body: 'invalid args `event` for command `plugin:event|listen`: the call carries a raw byte payload, not a JSON object',
      });
      // Commands that take nothing from the page are not affected by a raw body.
      assert.deepEqual(await rawCall(app.session, 'setup_package_version', 'bytes', 'text/plain'), {
        status: 200,
        body: '1.1.0',
      });
      assert.deepEqual(await app.session.invoke('setup_package_version'), { ok: '1.1.0' });
    });
  });
}

describe('a framed page of another origin', () => {
  let app;
  let outside;
  before(async () => {
    outside = await servePages({ '/erp': '<!doctype html><title>ERP</title><p id="erp">ERP web UI</p>' });
    app = await launch({ program: programs.desktop, display, env: { CALVEX_LOCAL_ERP: undefined } });
    await app.ready();
  });
  after(async () => {
    await app?.stop();
    await outside?.close();
  });

  test('is refused get_erp_boot_status and may_leave_page while the application page gets the boot status', async () => {
    const frame = await frameOutside(app.session, `${outside.origin}/erp`);
    await app.session.switchToFrame(frame);
    try {
      assert.equal(await app.session.execute('return document.getElementById("erp").textContent;'), 'ERP web UI');
      assert.equal(await app.session.execute('return typeof window.__CALVEX_INTERNALS__;'), 'undefined');
      for (const type of ['application/json', null]) {
        for (const command of ['get_erp_boot_status', 'may_leave_page']) {
          assert.deepEqual(await rawCall(app.session, command, '{}', type), {
            status: 403,
            body: `Command ${command} not allowed by ACL`,
          });
        }
      }
    } finally {
      await app.session.switchToParent();
    }
    assert.deepEqual(await app.session.invoke('get_erp_boot_status'), { ok: thinClient });
  });
});

// With a proxy in the environment, what the HTTP client sends to this machine
// goes there directly, credentials included, and never to the proxy; any other
// address keeps the proxy. no_proxy names 127.0.0.1 alone, which the driver
// needs to reach the program; localhost and ::1 are not exempted by it.
describe('the HTTP client with a proxy in the environment', () => {
  const proxySeen = [];
  const targetSeen = [];
  let proxy;
  let target;
  let targetV6;
  let app;
  const listen = (server, host = '127.0.0.1') =>
    new Promise((resolve) => server.listen(0, host, () => resolve(server.address().port)));
  before(async () => {
    proxy = http.createServer((req, res) => {
      proxySeen.push({ line: `${req.method} ${req.url}`, authorization: req.headers.authorization ?? null });
      res.writeHead(200).end('via proxy');
    });
    proxy.on('connect', (req, socket) => {
      proxySeen.push({ line: `CONNECT ${req.url}`, authorization: req.headers.authorization ?? null });
      socket.end('HTTP/1.1 502 Bad Gateway\r\n\r\n');
    });
    const direct = (req, res) => {
      targetSeen.push({ line: `${req.method} ${req.url}`, authorization: req.headers.authorization ?? null });
      res.writeHead(200).end('direct');
    };
    target = http.createServer(direct);
    targetV6 = http.createServer(direct);
    const proxyUrl = `http://127.0.0.1:${await listen(proxy)}`;
    await listen(target);
    await listen(targetV6, '::1');
    app = await launch({
      program: programs.desktop,
      display,
      env: { CALVEX_LOCAL_ERP: undefined, http_proxy: proxyUrl, https_proxy: proxyUrl, no_proxy: '127.0.0.1' },
    });
    await app.ready();
  });
  after(async () => {
    await app?.stop();
    for (const server of [proxy, target, targetV6]) {
      server?.closeAllConnections();
      await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
    }
  });

  const send = (url) =>
    app.session.executeAsync(
      `const [url, done] = arguments;
       const invoke = window.__CALVEX_INTERNALS__.invoke;
       invoke('plugin:http|fetch', {
         clientConfig: { method: 'GET', url, headers: [['Authorization', 'Bearer secret']], data: null },
       })
         .then((rid) => invoke('plugin:http|fetch_send', { rid }))
         .then((answer) => done({ status: answer.status }), (e) => done({ error: String(e) }));`,
      url,
    );

  test('loopback addresses are reached directly, others through the proxy', async () => {
    const port = target.address().port;
    assert.deepEqual(await send(`http://localhost:${port}/localhost`), { status: 200 });
    assert.deepEqual(await send(`http://[::1]:${targetV6.address().port}/v6`), { status: 200 });
    assert.deepEqual(targetSeen, [
      { line: 'GET /localhost', authorization: 'Bearer secret' },
      { line: 'GET /v6', authorization: 'Bearer secret' },
    ]);
    // The proxy refuses the tunnel, which is the answer the page gets.
    assert.deepEqual(await send('https://erp.invalid/x'), { status: 502 });
    assert.deepEqual(proxySeen, [{ line: 'CONNECT erp.invalid:443', authorization: null }]);
  });
});
