// Local-ERP mode end to end: the boot thread starts a (stand-in) ERP server,
// the page receives its erp-boot events and reads the local statuses, and
// closing the window ends the program and the server it started.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';

import { createFakeErp, portOpen } from './harness/fake_erp.mjs';
import { isAlive, launch, programs, startDisplay, tempDir, waitFor } from './harness/program.mjs';

const LOCAL_ERP_URL = 'http://127.0.0.1:3000';
const stillStarting = {
  ready: true,
  instanceUrl: '',
  managedByApp: true,
  message: 'Lokales ERP wird gestartet…',
  error: null,
};
const readyStatus = { ready: true, instanceUrl: LOCAL_ERP_URL, managedByApp: true, message: 'Lokales ERP bereit.', error: null };
const reachable = { ready: true, instanceUrl: LOCAL_ERP_URL, managedByApp: true, message: 'Lokales ERP erreichbar.', error: null };

let display;
let dir;
before(async () => {
  display = await startDisplay();
  dir = tempDir('calvex-erp-');
});
after(async () => {
  await display?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('boots the local ERP, reports it to the page and ends it when the window closes', async (t) => {
  if (await portOpen(3000)) {
    t.skip('127.0.0.1:3000 is held by another program');
    return;
  }
  // The stand-in opens its port only once the page listens, so the ready
  // status cannot be sent before.
  const erp = createFakeErp(dir);
  const app = await launch({
    program: programs.desktop,
    display,
    env: { CALVEX_LOCAL_ERP: 'yes', CALVEX_ERP_ROOT: erp.root },
  });
  try {
    await app.ready();
    await app.session.executeAsync(
      `const done = arguments[0];
       window.__e2eEvents = [];
       window.__CALVEX_INTERNALS__.listen('erp-boot', (e) => window.__e2eEvents.push(e)).then(done, done);`,
    );
    await waitFor(() => erp.pid(), { what: 'the ERP server to start' });
    const early = await app.session.invoke('get_erp_boot_status');
    assert.deepEqual(early, { ok: stillStarting });
    erp.openPort();

    const events = await waitFor(
      async () => {
        const got = await app.session.execute('return window.__e2eEvents;');
        return got.some((e) => e.payload.ready && e.payload.managedByApp) ? got : null;
      },
      { timeout: 30000, what: 'the ready status' },
    );
    assert.deepEqual(events.map((e) => e.event), ['erp-boot']);
    assert.deepEqual(events[0].payload, readyStatus);
    assert.equal(typeof events[0].id, 'number');
    assert.deepEqual(await app.session.invoke('get_erp_boot_status'), { ok: reachable });

    const serverPid = erp.pid();
    assert.ok(serverPid && isAlive(serverPid), 'the ERP server runs');
    await app.session.closeWindow().catch(() => undefined);
    await app.waitForExit();
    await waitFor(async () => !isAlive(serverPid) && !(await portOpen(3000)), {
      timeout: 15000,
      what: 'the ERP server to end',
    });
  } finally {
    await app.stop();
    const pid = erp.pid();
    if (pid && isAlive(pid)) process.kill(pid, 'SIGKILL');
  }
});
