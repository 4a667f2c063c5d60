// The main road through the real program: connect to an ERP instance (a fake
// one on 127.0.0.1) through the native HTTP client, use its web UI in the
// frame, sign out, restart into the stored instance, disconnect; and an
// address outside the client's scope, which only the page's own fetch then
// tries.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { connect } from './harness/connect_form.mjs';
import { FakeInstance } from './harness/fake_instance.mjs';
import { launch, programs, removeProfile, sleep, startDisplay, tempDir, waitFor } from './harness/program.mjs';
import { framedEnv as env, instanceFrameText } from './harness/instance_frame.mjs';
import { click, savePicture, textOf, waitForText } from './harness/ui.mjs';

let display;
let instance;
before(async () => {
  display = await startDisplay();
  instance = await new FakeInstance().start();
});
after(async () => {
  await instance?.close();
  await display?.stop();
});

describe('Calvex Desktop connected to an instance', () => {
  const profile = tempDir('calvex-profile-');
  const origin = () => `http://127.0.0.1:${instance.port}`;
  let app;
  before(async () => {
    app = await launch({ program: programs.desktop, display, profile, env });
    await app.ready();
  });
  after(async () => {
    await app?.stop();
    removeProfile(profile);
  });

  test('connects through the native client with the desktop identification', async () => {
    await waitForText(app.session, 'label[for="instance-domain"]', 'Instanz-Domain');
    await connect(app.session, `localhost:${instance.port}`);
    await waitForText(app.session, '[data-testid="tenant-name"]', 'Muster GmbH', 'the title bar');
    assert.equal(await textOf(app.session, '[data-testid="title-host"]'), `127.0.0.1:${instance.port}`);

    const [health] = instance.requestsTo('/api/health');
    assert.ok(health, 'the instance saw the health check');
    assert.equal(health.headers['x-calvex-client'], 'DESKTOP');
    assert.equal(health.headers['user-agent'], 'Calvex-Desktop/1.0');
    // The web view would have sent its origin; the native client sends none.
    assert.equal(health.headers.origin, undefined);
    const gateway = instance.requestsTo('/api/gateway');
    assert.ok(gateway.length >= 1);
    assert.equal(gateway[0].method, 'POST');
    assert.equal(gateway[0].headers['user-agent'], 'Calvex-Desktop/1.0');
    assert.deepEqual(JSON.parse(gateway[0].body), { client: 'DESKTOP', action: 'GET_BRANDING', token: null, payload: {} });
    assert.equal(
      await app.session.execute(`return localStorage.getItem('instanceUrl');`),
      origin(),
    );
  });

  test('shows the web UI in the frame, keeps its cookie across a reload, and turns "Verbunden"', async () => {
    await waitForText(app.session, 'footer, body', (t) => t?.includes('Verbunden'), 'the status bar');
    assert.equal(await instanceFrameText(app.session, '#erp'), 'ERP Web UI');
    const [first] = instance.requestsTo('/');
    assert.equal(first.headers['x-calvex-client'], undefined, 'the frame loads as in a browser');

    const before = instance.requestsTo('/').length;
    await click(app.session, 'button[aria-label="Neu laden"]');
    await waitFor(() => instance.requestsTo('/').length > before, { what: 'the reload' });
    const reload = instance.requestsTo('/').at(-1);
    assert.match(reload.search, /^\?_ts=\d+$/);
    assert.match(reload.headers.cookie ?? '', /fake_session=[0-9a-f]{16}/, 'the frame sent its cookie back');
    await waitFor(async () => (await instanceFrameText(app.session, '#cookie').catch(() => null))?.startsWith('fake_session='), {
      what: 'the reloaded frame to show its cookie',
    });
    await waitForText(app.session, 'body', (t) => t?.includes('Verbunden'), 'the status bar');
    await savePicture(display, 'Calvex Desktop', 'application-view.png');
  });

  test('signing out loads /logout into the frame', async () => {
    await click(app.session, 'button[aria-label="Abmelden"]');
    await waitFor(() => instance.requestsTo('/logout').length === 1, { what: 'the sign-out page' });
    await waitFor(async () => (await instanceFrameText(app.session, '#logout').catch(() => null)) === 'Du bist abgemeldet.', {
      what: 'the frame to show the sign-out page',
    });
  });

  test('a restart opens the application view on the stored instance', async () => {
    await app.session.closeWindow().catch(() => undefined);
    await app.waitForExit();
    await app.stop();
    app = await launch({ program: programs.desktop, display, profile, env });
    await app.ready();
    await waitForText(app.session, '[data-testid="title-host"]', `127.0.0.1:${instance.port}`, 'the title bar');
    await waitForText(app.session, '[data-testid="tenant-name"]', 'Muster GmbH', 'the branding');
  });

  test('disconnecting returns to an empty connect form', async () => {
    await click(app.session, 'button[title="Instanz trennen"]');
    await waitFor(async () => (await app.session.findAll('#instance-domain')).length === 1, { what: 'the connect form' });
    assert.equal(await app.session.execute(`return document.getElementById('instance-domain').value;`), '');
    assert.equal(await app.session.execute(`return localStorage.getItem('instanceUrl');`), null);
  });
});

describe('an address outside the HTTP client scope', () => {
  let app;
  before(async () => {
    app = await launch({ program: programs.desktop, display, env });
    await app.ready();
  });
  after(async () => app?.stop());

  test('is refused by the plugin, then fails in the page fetch with the network message', async () => {
    const url = `http://127.0.0.2:${instance.port}/api/health`;
    const refused = await app.session.invoke('plugin:http|fetch', {
      clientConfig: { method: 'GET', url, headers: [], data: null },
    });
    assert.deepEqual(refused, { err: `url not allowed on the configured scope: ${url}` });

    const seen = instance.requests.length;
    await connect(app.session, `http://127.0.0.2:${instance.port}`);
    const message = await waitForText(app.session, '[role="alert"]', (t) => !!t, 'the error box');
    assert.match(message, /^Netzwerkfehler: /);
    // Only the web view reached the instance (with its origin); the native client never did.
    const reached = instance.requests.slice(seen).filter((r) => r.address === '127.0.0.2');
    assert.ok(reached.length >= 1, 'the page fetch reached the instance');
    for (const r of reached) assert.equal(r.headers.origin, 'calvex://localhost', `${r.method} ${r.path}`);
    assert.equal(await app.session.execute(`return localStorage.getItem('instanceUrl');`), null);
    await savePicture(display, 'Calvex Desktop', 'connect-refused.png');
  });
});

describe('the boot view', () => {
  let app;
  before(async () => {
    app = await launch({ program: programs.desktop, display, env });
    await app.ready();
  });
  after(async () => app?.stop());

  // The local ERP starter never sends a status that keeps the boot view up
  // (it shows only for the moment the page starts), so the test hands the
  // page's erp-boot listener such a status the way the host delivers events,
  // until the page shows `expected`.
  async function deliver(payload, css, expected) {
    await waitFor(
      async () => {
        await app.session.executeAsync(
          `const [payload, done] = arguments;
           const bridge = window.__CALVEX_INTERNALS__;
           // Listener ids count up per program: the page's own are below this one.
           bridge.listen('erp-boot', () => {}).then((mine) => {
             for (let id = 1; id < mine; id += 1) bridge.deliverEvent({ event: 'erp-boot', id, payload });
             done();
           });`,
          payload,
        );
        await sleep(200);
        const text = await textOf(app.session, css);
        return typeof expected === 'function' ? expected(text) : text === expected;
      },
      { what: `the page to show ${payload.message}` },
    );
  }

  test('shows the starting status and the manual-start help of a failed start', async () => {
    const status = { ready: false, instanceUrl: '', managedByApp: true, message: 'Lokales ERP wird gestartet…', error: null };
    await deliver(status, 'h1', 'Lokales ERP wird gestartet…');
    await savePicture(display, 'Calvex Desktop', 'boot-view.png');

    const failed = { ...status, message: 'Lokales ERP konnte nicht gestartet werden.', error: 'npm wurde nicht gefunden.' };
    await deliver(failed, 'body', (t) => t?.includes('Manuell starten'));
    await savePicture(display, 'Calvex Desktop', 'boot-view-error.png');

    const thin = { ready: true, instanceUrl: '', managedByApp: false, message: 'Thin client bereit.', error: null };
    await deliver(thin, 'label[for="instance-domain"]', 'Instanz-Domain');
  });
});
