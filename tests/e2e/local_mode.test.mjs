// Local-ERP mode end to end: the boot thread starts a (stand-in) ERP server,
// the page receives its erp-boot events and reads the local statuses, and
// closing the window ends the program and the server it started, with every
// process the server started, its detached ones included.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { createFakeErp, portOpen, startStuckListener } from './harness/fake_erp.mjs';
import { childrenOf, isAlive, launch, programs, startDisplay, tempDir, waitFor } from './harness/program.mjs';

const LOCAL_ERP_URL = 'http://127.0.0.1:3000';

// A test that could not run never shows as passed: its skip makes the suite's runner exit
// 77, which CTest counts as skipped; a failure elsewhere still wins.
// The suite needs the production port. It runs in a network namespace of its own where
// it can (run_suite.mjs --own-network), where the port is always free.
async function skippedForHeldPort(t) {
  if (!(await portOpen(3000))) return false;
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

// Ends what a failed test left of a stand-in server's tree.
function killLeftovers(erp) {
  for (const pid of erp.tree() ?? []) if (pid && isAlive(pid)) process.kill(pid, 'SIGKILL');
}

// The program's process guard: its child started with the guard's flag.
function guardOf(programPid) {
  return childrenOf(programPid).find((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[1] === '--calvex-process-guard';
    } catch {
      return false;
    }
  });
}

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
    const tree = await waitFor(() => erp.tree(), { what: 'the ERP server to start' });
    const early = await app.session.invoke('get_erp_boot_status');
    assert.deepEqual(early, { ok: stillStarting });
    erp.openPort();

    const events = await waitFor(
      async () => {
        const got = await app.session.execute('return window.__e2eEvents;');
        return got.some((e) => e.payload.ready && e.payload.managedByApp) ? got : null;
      },
      { what: 'the ready status' },
    );
    assert.deepEqual(events.map((e) => e.event), ['erp-boot']);
    assert.deepEqual(events[0].payload, readyStatus);
    assert.equal(typeof events[0].id, 'number');
    assert.deepEqual(await app.session.invoke('get_erp_boot_status'), { ok: reachable });

    assert.ok(tree.every(isAlive), 'the ERP server and its worker and detached process run');
    await app.session.closeWindow().catch(() => undefined);
    await app.waitForExit();
    await waitFor(async () => tree.every((pid) => !isAlive(pid)) && !(await portOpen(3000)), {
      what: 'the ERP server tree to end',
    });
  } finally {
    await app.stop();
    killLeftovers(erp);
  }
});

// Runs `body` with the program started in local mode on a stand-in server of its own;
// afterwards the program, whatever is left of the server's tree and its folder go,
// however the test went.
async function withLocalErp(t, erpOptions, body) {
  if (await skippedForHeldPort(t)) return;
  const runDir = tempDir('calvex-erp-');
  const erp = createFakeErp(runDir, erpOptions);
  let app;
  try {
    app = await launch({ program: programs.desktop, display, env: { CALVEX_LOCAL_ERP: 'yes', CALVEX_ERP_ROOT: erp.root } });
    await body({ app, erp });
  } finally {
    await app?.stop();
    killLeftovers(erp);
    fs.rmSync(runDir, { recursive: true, force: true });
  }
}

// Ends the program as `signal` does: SIGSEGV as a crash, a fault in its own code (the web
// engine takes a SIGSEGV sent from outside and carries on; a real fault ends the program).
async function endBy(signal, pid, t) {
  if (signal !== 'SIGSEGV') {
    process.kill(pid, signal);
    return true;
  }
  const crash = spawnSync(process.env.CALVEX_CRASH, [String(pid)], { encoding: 'utf8' });
  if (crash.status === 77) {
    t.skip('this test may not trace a process here');
    return false;
  }
  assert.equal(crash.status, 0, crash.stderr);
  return true;
}

// However the program goes, the server it started goes with it, its worker included.
for (const signal of ['SIGKILL', 'SIGHUP', 'SIGSEGV']) {
  test(`a program ended by ${signal} leaves no process of the ERP server behind`, async (t) => {
    await withLocalErp(t, {}, async ({ app, erp }) => {
      const tree = await waitFor(() => erp.tree(), { what: 'the ERP server and its worker and detached process' });
      assert.ok(tree.every(isAlive), 'the server tree runs');
      if (!(await endBy(signal, app.pid, t))) return;
      await app.waitForExit();
      await waitFor(() => tree.every((pid) => !isAlive(pid)), { what: 'the ERP server tree to end' });
    });
  });
}

// A process of the server's tree whose main thread has ended while another runs on
// (pthread_exit in main) shows in /proc as a zombie, yet runs: it ends with the tree,
// and however the program is ended, its exit does not wait on it as on a process that
// cannot end (that would say so on standard error).
const endings = {
  'closing the window': (app) => {
    // The window may be gone before the driver answers.
    app.session.closeWindow().catch(() => undefined);
  },
  SIGTERM: (app) => process.kill(app.pid, 'SIGTERM'),
  SIGKILL: (app) => process.kill(app.pid, 'SIGKILL'),
};
for (const [way, end] of Object.entries(endings)) {
  test(`${way} ends the program and an ERP tree that holds a running zombie, and leaves nothing`, async (t) => {
    await withLocalErp(t, { threadLeader: process.env.CALVEX_THREAD_LEADER }, async ({ app, erp }) => {
      await app.ready();
      const tree = await waitFor(() => erp.tree(), { what: 'the ERP server to start' });
      const [leader] = erp.leaderPids();
      assert.match(fs.readFileSync(`/proc/${leader}/stat`, 'utf8'), /\) Z /, 'its main thread has ended');
      assert.ok(tree.every(isAlive), 'the server tree runs, the process with the ended main thread included');
      const guard = guardOf(app.pid);
      assert.ok(guard, 'the program has a process guard');

      end(app);
      await app.waitForExit();
      // After SIGKILL the guard ends the tree on its own and then itself: it does not walk on.
      await waitFor(() => [...tree, guard].every((pid) => !isAlive(pid)), {
        what: 'the ERP tree and the guard to end',
      });
      assert.doesNotMatch(app.log(), /giving up|ended nothing/, 'nothing was left behind');
    });
  });
}

// A process of the tree that cannot be reaped once killed (a debugger holds it, as
// a process stuck in the kernel cannot be ended) holds up neither the program's end
// beyond its bound nor the guard for ever: the guard gives up, names it and ends.
test('a process of the ERP tree that stays unreaped holds up the end only for a bounded while, and is named', async (t) => {
  await withLocalErp(t, {}, async ({ app, erp }) => {
    let holder;
    try {
      await app.ready();
      const tree = await waitFor(() => erp.tree(), { what: 'the ERP server to start' });
      const guard = guardOf(app.pid);
      assert.ok(guard, 'the program has a process guard');
      const worker = erp.workerPid();
      holder = spawn(process.env.CALVEX_ZOMBIE_HOLDER, [String(worker)], { stdio: ['ignore', 'pipe', 'inherit'] });
      const holding = await new Promise((resolve) => {
        holder.stdout.once('data', () => resolve(true));
        holder.once('exit', () => resolve(false));
      });
      if (!holding) {
        t.skip('this test may not trace a process here');
        return;
      }

      process.kill(app.pid, 'SIGTERM');
      await app.waitForExit();
      assert.equal(holder.exitCode, null, 'the debugger holds it still: the end did not wait for it');
      await waitFor(() => !isAlive(guard), { what: 'the guard to give up and end' });
      await waitFor(() => app.log().includes('giving up on 1 ended, not yet reaped'), {
        what: 'the unreaped process to be counted on standard error',
      });
      assert.ok(!app.log().includes(`${worker} (`), 'an ended process is not named as if it still ran');
      assert.deepEqual(tree.filter(isAlive), [], 'everything else of the tree has ended');
    } finally {
      holder?.kill('SIGKILL');
    }
  });
});

// A user's kill -9 of the guard: the server tree goes with it, the program runs on, and
// its boot status no longer calls the server reachable.
test('a killed guard takes the ERP server tree along and the boot status follows', async (t) => {
  await withLocalErp(t, {}, async ({ app, erp }) => {
    await app.ready();
    const tree = await waitFor(() => erp.tree(), { what: 'the ERP server to start' });
    erp.openPort();
    await waitFor(
      async () => (await app.session.invoke('get_erp_boot_status')).ok?.message === reachable.message,
      { what: 'the server to be reachable' },
    );
    const guard = guardOf(app.pid);
    assert.ok(guard, 'the program has a process guard');

    process.kill(guard, 'SIGKILL');
    await waitFor(async () => tree.every((pid) => !isAlive(pid)) && !(await portOpen(3000)), {
      what: 'the ERP server tree to end',
    });
    assert.deepEqual(await app.session.invoke('get_erp_boot_status'), { ok: stillStarting });
    assert.ok(isAlive(app.pid), 'the program runs on');
  });
});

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
      { what: 'the three answers' },
    );
    assert.deepEqual(statuses, [{ ok: notStarted }, { ok: notStarted }, { ok: notStarted }]);
  } finally {
    await app.stop();
    await stuck.end();
    fs.rmSync(runDir, { recursive: true, force: true });
  }
});
