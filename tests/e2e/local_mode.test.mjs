// Local-ERP mode end to end: the boot thread starts a (stand-in) ERP server,
// the page receives its erp-boot events and reads the local statuses, and
// closing the window ends the program and the server it started.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { createFakeErp, portOpen, startStuckListener } from './harness/fake_erp.mjs';
import { isAlive, launch, programs, startDisplay, tempDir, waitFor } from './harness/program.mjs';

const LOCAL_ERP_URL = 'http://127.0.0.1:3000';

// The suite needs the production port. CTest runs this file directly and counts
// exit code 77 as skipped (SKIP_RETURN_CODE in CMakeLists.txt): a test that
// could not run must never show as passed. A failure elsewhere still wins.
async function skippedForHeldPort(t) {
  if (!(await portOpen(3000))) return false;
  if (!process.exitCode) process.exitCode = 77;
  t.skip('127.0.0.1:3000 is held by another program');
  return true;
}
const stillStarting = {
  ready: true,
  instanceUrl: '',
  managedByApp: true,
  message: 'Lokales ERP wird gestartet…',
  error: null,
};
const readyStatus = { ready: true, instanceUrl: LOCAL_ERP_URL, managedByApp: true, message: 'Lokales ERP bereit.', error: null };
const notStarted = { ready: true, instanceUrl: '', managedByApp: false, message: 'Thin client — Instanz verbinden.', error: null };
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
  if (await skippedForHeldPort(t)) return;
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
    await waitFor(() => erp.pid(), { timeout: 60000, what: 'the ERP server to start' });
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
    await waitFor(() => !isAlive(erp.workerPid()), { timeout: 15000, what: 'the ERP server\'s worker to end' });
  } finally {
    await app.stop();
    for (const pid of [erp.pid(), erp.workerPid()]) if (pid && isAlive(pid)) process.kill(pid, 'SIGKILL');
  }
});

// However the program goes, the server it started goes with it, its worker included.
for (const signal of ['SIGKILL', 'SIGHUP', 'SIGSEGV']) {
  test(`a program ended by ${signal} leaves no process of the ERP server behind`, async (t) => {
    if (await skippedForHeldPort(t)) return;
    const runDir = tempDir('calvex-erp-');
    const erp = createFakeErp(runDir);
    const app = await launch({
      program: programs.desktop,
      display,
      env: { CALVEX_LOCAL_ERP: 'yes', CALVEX_ERP_ROOT: erp.root },
    });
    try {
      const tree = await waitFor(() => (erp.pid() && erp.workerPid() ? [erp.pid(), erp.workerPid()] : null), {
        what: 'the ERP server and its worker',
      });
      assert.ok(tree.every(isAlive), 'the server tree runs');
      process.kill(app.pid, signal);
      await app.waitForExit();
      await waitFor(() => tree.every((pid) => !isAlive(pid)), { timeout: 15000, what: 'the ERP server tree to end' });
    } finally {
      await app.stop();
      for (const pid of [erp.pid(), erp.workerPid()]) if (pid && isAlive(pid)) process.kill(pid, 'SIGKILL');
      fs.rmSync(runDir, { recursive: true, force: true });
    }
  });
}

test('a listener on the port that never accepts holds up neither the window nor get_erp_boot_status', async (t) => {
  if (await skippedForHeldPort(t)) return;
  const stuck = await startStuckListener(3000);
  const runDir = tempDir('calvex-erp-');
  const app = await launch({
    program: programs.desktop,
    display,
    env: { CALVEX_LOCAL_ERP: 'yes', CALVEX_ERP_ROOT: path.join(runDir, 'no-erp-here') },
  });
  try {
    await app.ready();
    // Three calls at once; the page and the window answer while their probes run.
    await app.session.executeAsync(
      `const done = arguments[0];
       window.__e2eStatuses = [];
       for (let i = 0; i < 3; i += 1) {
         window.__CALVEX_INTERNALS__.invoke('get_erp_boot_status').then(
           (ok) => window.__e2eStatuses.push({ ok }),
           (err) => window.__e2eStatuses.push({ err }),
         );
       }
       done();`,
    );
    assert.equal(await app.session.execute('return 6 * 7;'), 42);
    const statuses = await waitFor(
      async () => {
        const got = await app.session.execute('return window.__e2eStatuses;');
        return got.length === 3 ? got : null;
      },
      { timeout: 15000, what: 'the three answers' },
    );
    assert.deepEqual(statuses, [{ ok: notStarted }, { ok: notStarted }, { ok: notStarted }]);
  } finally {
    await app.stop();
    await stuck.end();
    fs.rmSync(runDir, { recursive: true, force: true });
  }
});
