// Page calls through the bridge: the program's commands, the access check's
// refusals with their exact texts, and a framed page of another origin.
import assert from 'node:assert/strict';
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

  test('is refused get_erp_boot_status while the application page gets it', async () => {
    const frame = await frameOutside(app.session, `${outside.origin}/erp`);
    await app.session.switchToFrame(frame);
    try {
      assert.equal(await app.session.execute('return document.getElementById("erp").textContent;'), 'ERP web UI');
      assert.equal(await app.session.execute('return typeof window.__CALVEX_INTERNALS__;'), 'undefined');
      for (const type of ['application/json', null]) {
        assert.deepEqual(await rawCall(app.session, 'get_erp_boot_status', '{}', type), {
          status: 403,
          body: 'Command get_erp_boot_status not allowed by ACL',
        });
      }
    } finally {
      await app.session.switchToParent();
    }
    assert.deepEqual(await app.session.invoke('get_erp_boot_status'), { ok: thinClient });
  });
});
