// What the connect form asks the instance, seen where it arrives: the health check
// settles on the answer's head (an instance whose health body never ends is
// connected, and its answer is let go), and the requests come in their order:
// health, then the verification's branding, then the frame's page and the
// application view's branding, those two in either order.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { connect } from './harness/connect_form.mjs';
import { FakeInstance } from './harness/fake_instance.mjs';
import { framedEnv as env, instanceFrameText } from './harness/instance_frame.mjs';
import { launch, programs, startDisplay, waitFor } from './harness/program.mjs';
import { waitForText } from './harness/ui.mjs';

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

async function connectTo(instance, check) {
  let app;
  try {
    app = await launch({ program: programs.desktop, display, env });
    await app.ready();
    await connect(app.session, `localhost:${instance.port}`);
    await waitForText(app.session, '[data-testid="tenant-name"]', 'Muster GmbH', 'the title bar');
    assert.equal(await instanceFrameText(app.session, '#erp'), 'ERP Web UI');
    await check(app);
  } finally {
    await app?.stop();
    await instance.close();
  }
}

// What the instance saw, as "METHOD path from", leaving out the page's preflights.
const seen = (instance) =>
  instance.requests
    .filter((r) => r.method !== 'OPTIONS')
    .map((r) => `${r.method} ${r.path} ${r.headers.origin ?? 'native'}`);

describe('connecting', () => {
  test('the requests arrive in their order: health, branding, then the frame and the view\'s branding', async () => {
    const instance = await new FakeInstance().start();
    await connectTo(instance, async () => {
      const [health, verification, ...rest] = seen(instance);
      assert.equal(health, 'GET /api/health native');
      assert.equal(verification, 'POST /api/gateway native');
      // The frame's load and the application view's branding request may leave side by side.
      assert.deepEqual(rest.toSorted(), ['GET / native', 'POST /api/gateway native']);
    });
  });

  test('a health answer whose body never ends connects on its head, and is let go', async () => {
    const instance = await new FakeInstance({ brokenBody: { path: '/api/health', how: 'endless' } }).start();
    await connectTo(instance, async () => {
      assert.deepEqual(
        seen(instance).filter((r) => r.includes('/api/health')),
        ['GET /api/health native'],
        'one health request, through the native client, never sent again',
      );
      await waitFor(() => instance.endlessAnswersOpen() === 0, { what: 'the unread health answer to be let go' });
    });
  });
});
