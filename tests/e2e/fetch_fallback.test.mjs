// The native HTTP client's body can fail after its head has arrived (a reset, more
// than it keeps). For a request whose body is read (the branding) the bridge's fetch
// then rejects, and the gateway client tries the page's own fetch, as it does for any
// failure of the native client; the health check reads no body and is not sent again.
//
// Both happen within the branding request's time limit, which covers the native attempt
// (reading over 64 MiB) and the page's own: the suite runs alone, so that a machine
// busy with other suites does not decide the outcome.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { connect } from './harness/connect_form.mjs';
import { FakeInstance } from './harness/fake_instance.mjs';
import { launch, programs, startDisplay } from './harness/program.mjs';
import { waitForText } from './harness/ui.mjs';

const env = { CALVEX_LOCAL_ERP: undefined, WEBKIT_DISABLE_DMABUF_RENDERER: '1' };

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

describe('a branding answer whose body breaks off after its head', () => {
  for (const how of ['reset', 'oversize']) {
    test(`(${how}): the bridge's fetch rejects and the page's own fetch gets the branding`, async () => {
      const broken = await new FakeInstance({ brokenBody: { path: '/api/gateway', how } }).start();
      let app;
      try {
        app = await launch({ program: programs.desktop, display, env });
        await app.ready();
        const url = `http://127.0.0.1:${broken.port}/api/gateway`;
        const read = await app.session.executeAsync(
          `const [url, done] = arguments;
           const I = window.__CALVEX_INTERNALS__;
           (async () => {
             const rid = await I.invoke('plugin:http|fetch', { clientConfig: { method: 'POST', url, headers: [], data: [123, 125] } });
             const head = await I.invoke('plugin:http|fetch_send', { rid });
             try {
               await I.invoke('plugin:http|fetch_read_body', { rid: head.rid });
               return { status: head.status, body: 'read whole' };
             } catch (error) {
               return { status: head.status, body: typeof error === 'string' ? 'rejected' : String(error) };
             }
           })().then(done, (e) => done({ thrown: String(e) }));`,
          url,
        );
        assert.deepEqual(read, { status: 200, body: 'rejected' });

        const seen = broken.requests.length;
        await connect(app.session, `localhost:${broken.port}`);
        await waitForText(app.session, '[data-testid="tenant-name"]', 'Muster GmbH', 'the title bar');
        const from = (path) =>
          broken.requests
            .slice(seen)
            .filter((r) => r.path === path && r.method !== 'OPTIONS')
            .map((r) => `${r.method} ${r.headers.origin ?? 'native'}`);
        assert.deepEqual(from('/api/health'), ['GET native']);
        // The verification's branding, then the application view's: each tried natively first.
        assert.deepEqual(from('/api/gateway'), [
          'POST native',
          'POST calvex://localhost',
          'POST native',
          'POST calvex://localhost',
        ]);
      } finally {
        await app?.stop();
        await broken.close();
      }
    });
  }
});
