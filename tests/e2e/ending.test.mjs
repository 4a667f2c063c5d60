// The program ends whatever dialog is open, and takes the local ERP server's tree with it:
// a termination signal or one close of the window ends it with the framed page's print
// dialog, its save dialog, a script dialog or its leave-page question open; and a process
// of the tree that stops the process guard and keeper above it does not keep the tree
// running after the program's exit. Beside them, cancelling the print dialog returns to
// the page, and a plain exit still ends the tree.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { createFakeErp, portOpen } from './harness/fake_erp.mjs';
import { HANG_MS, childrenOf, isAlive, launch, programs, removeProfile, startDisplay, startProgram, tempDir, waitFor } from './harness/program.mjs';
import { servePages } from './harness/servers.mjs';
import { click, find, startWindowManager, type, waitForActiveButton, waitForText, windowsNamed, x11 } from './harness/ui.mjs';
import { ELEMENT } from './harness/webdriver.mjs';

// The accessibility bridge stays on: when a dialog answers is read through it.
const env = { WEBKIT_DISABLE_DMABUF_RENDERER: '1', NO_AT_BRIDGE: undefined };
// Generous: only a hang fails; a busy machine may take its time.
const hang = { timeout: HANG_MS };

// CTest counts exit code 77 as skipped: a test that could not run never shows as passed.
function skip(t, reason) {
  if (!process.exitCode) process.exitCode = 77;
  t.skip(reason);
}

let display;
let wm;
before(async () => {
  display = await startDisplay();
  wm = await startWindowManager(display);
});
after(async () => {
  await wm?.stop();
  await display?.stop();
});

// The program's process guard (its child started with the guard's flag) and the keeper below it.
function guardAndKeeper(programPid) {
  const guard = childrenOf(programPid).find((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[1] === '--calvex-process-guard';
    } catch {
      return false;
    }
  });
  return guard ? [guard, ...childrenOf(guard)] : [];
}

const stateOf = (pid) => {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0];
  } catch {
    return null;
  }
};

// Ends what a failed test left of a stand-in server's tree and of the guard.
function killLeftovers(pids) {
  for (const pid of pids) if (pid && isAlive(pid)) process.kill(pid, 'SIGKILL');
}

// Runs `body` with a local ERP stand-in (its own folder), afterwards removes what is left.
async function withErp(t, erpOptions, body) {
  if (await portOpen(3000)) {
    skip(t, '127.0.0.1:3000 is held by another program');
    return;
  }
  const runDir = tempDir('calvex-erp-');
  const erp = createFakeErp(runDir, erpOptions);
  const guards = [];
  try {
    await body(erp, guards);
  } finally {
    killLeftovers([...(erp.tree() ?? []), ...guards]);
    fs.rmSync(runDir, { recursive: true, force: true });
  }
}

// What must be gone once the program has: the tree, the guard and the keeper.
async function allGone(pids, what) {
  await waitFor(() => pids.every((pid) => !isAlive(pid)), { ...hang, what });
}

describe('a process of the ERP tree that stops the guard and keeper above it', () => {
  const endings = {
    SIGTERM: (app) => process.kill(app.pid, 'SIGTERM'),
    'closing the window': (app) => app.session.closeWindow().catch(() => undefined),
  };
  for (const [way, end] of Object.entries(endings)) {
    test(`keeps nothing of the tree after ${way}`, async (t) => {
      await withErp(t, { stopper: true }, async (erp, guards) => {
        const app = await launch({ program: programs.desktop, display, env: { ...env, CALVEX_LOCAL_ERP: 'yes', CALVEX_ERP_ROOT: erp.root } });
        try {
          await app.ready();
          const tree = await waitFor(() => erp.tree(), { ...hang, what: 'the ERP server and its stopper' });
          const [guard, keeper] = guardAndKeeper(app.pid);
          guards.push(guard, keeper);
          await waitFor(() => stateOf(guard) === 'T' && stateOf(keeper) === 'T', { ...hang, what: 'guard and keeper to be stopped' });
          assert.ok(tree.every(isAlive), 'the tree runs');

          end(app);
          await app.waitForExit();
          await allGone([...tree, guard, keeper], 'the tree, guard and keeper to end');
        } finally {
          await app.stop();
        }
      });
    });
  }
});

// An instance whose page opens a dialog: `page` is its HTML, `/datei.txt` a download.
function serveInstance(page) {
  const json = (value) => () => ({ headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
  return servePages({
    '/api/health': json({ ok: true }),
    '/api/gateway': json({ success: true, data: { name: 'Muster GmbH', logoUrl: null } }),
    '/datei.txt': () => ({
      headers: { 'Content-Type': 'text/plain', 'Content-Disposition': 'attachment; filename="datei.txt"' },
      body: 'Inhalt\n',
    }),
    '/': page,
  });
}

// The engine neither prints nor asks before a page is left while WebDriver drives it:
// the program is connected once under WebDriver, then started as a user starts it, in
// local mode, into the stored instance.
async function startUnDriven(instance, erp) {
  const profile = tempDir('calvex-profile-');
  const home = tempDir('calvex-home-');
  const cleanUp = () => {
    removeProfile(profile);
    fs.rmSync(home, { recursive: true, force: true });
  };
  try {
    const driven = await launch({ program: programs.desktop, display, profile, env: { ...env, HOME: home, CALVEX_LOCAL_ERP: undefined } });
    try {
      await driven.ready();
      await waitForText(driven.session, 'label[for="instance-domain"]', 'Instanz-Domain', 'the connect form');
      await type(driven.session, '#instance-domain', instance.origin.replace('http://', ''));
      await click(driven.session, 'button.login-form-submit');
      const frame = await waitFor(() => find(driven.session, 'iframe[title="Calvex"]').catch(() => null), { ...hang, what: 'the frame' });
      await driven.session.switchToFrame({ [ELEMENT]: frame });
      await waitFor(async () => (await driven.session.execute('return !!document.querySelector("#page")').catch(() => false)), {
        what: 'the page in the frame',
      });
    } finally {
      await driven.stop();
    }
    const program = await startProgram({
      program: programs.desktop,
      display,
      profile,
      env: { ...env, HOME: home, CALVEX_LOCAL_ERP: 'yes', CALVEX_ERP_ROOT: erp.root },
    });
    return {
      program,
      async stop() {
        await program.stop();
        cleanUp();
      },
    };
  } catch (error) {
    cleanUp();
    throw error;
  }
}

// A user's click into the middle of the program's window, where the framed page is.
function clickIntoPage() {
  const [main] = windowsNamed(display, 'Calvex Desktop');
  const shell = x11(display, 'xdotool', 'getwindowgeometry', '--shell', main);
  const at = (name) => Number(shell.match(new RegExp(`${name}=(\\d+)`))[1]);
  x11(display, 'xdotool', 'windowactivate', '--sync', main);
  x11(display, 'xdotool', 'mousemove', '--sync', String(at('X') + at('WIDTH') / 2), String(at('Y') + at('HEIGHT') / 2));
  x11(display, 'xdotool', 'click', '1');
}

const pageWith = (script) =>
  '<!doctype html><html lang="de"><title>Auftrag</title><body style="margin:0;height:100vh">' +
  `<h1 id="page">Auftrag</h1><script>${script}</script></body>`;

// Each dialog the framed page can open, how it opens it (never while WebDriver drives the
// program: that launch only stores the instance) and the dialog's window name.
const dialogs = {
  print: { page: pageWith('if (!navigator.webdriver) addEventListener("load", () => setTimeout(() => print(), 300));'), title: () => 'Print' },
  'script dialog': { page: pageWith('if (!navigator.webdriver) addEventListener("load", () => setTimeout(() => alert("Bitte warten"), 300));'), title: (origin) => `Nachricht von ${origin}` },
  'leave-page question': {
    page: pageWith('onbeforeunload = (e) => { e.preventDefault(); e.returnValue = "x"; }; document.onclick = () => { location.href = "/?left"; };'),
    title: (origin) => `Nachricht von ${origin}`,
    click: true,
  },
  save: {
    page: pageWith('document.onclick = () => { const a = document.createElement("a"); a.href = "/datei.txt"; a.download = "datei.txt"; document.body.append(a); a.click(); };'),
    title: () => 'Download speichern',
    click: true,
  },
};

// Starts the program on a page that opens `kind`'s dialog, and runs `body` once it is open.
async function withDialogOpen(t, kind, body) {
  const { page, title, click: needsClick } = dialogs[kind];
  const instance = await serveInstance(page);
  try {
    await withErp(t, {}, async (erp, guards) => {
      const started = await startUnDriven(instance, erp);
      try {
        const { program } = started;
        const tree = await waitFor(() => erp.tree(), { ...hang, what: 'the ERP server to start' });
        guards.push(...guardAndKeeper(program.pid));
        const name = title(instance.origin);
        if (needsClick) {
          await waitFor(() => instance.requests.filter((r) => r === 'GET /').length >= 2, { ...hang, what: 'the page in the started program' });
          await waitFor(() => {
            if (windowsNamed(display, name).length) return true;
            clickIntoPage();
            return false;
          }, { ...hang, interval: 1000, what: `the ${kind}` });
        }
        const [dialog] = await waitFor(() => (windowsNamed(display, name).length ? windowsNamed(display, name) : null), { ...hang, what: `the ${kind}` });
        try {
          await body({ program, tree, dialog, name, guards: [...guards] });
        } catch (error) {
          // A program that did not end would hold up stop(), which asks it to end.
          if (isAlive(program.pid)) process.kill(program.pid, 'SIGKILL');
          throw error;
        }
      } finally {
        await started.stop();
      }
    });
  } finally {
    await instance.close();
  }
}

describe('the program ends whatever dialog is open', () => {
  for (const kind of Object.keys(dialogs)) {
    test(`SIGTERM with the ${kind} open ends the program and its ERP tree`, async (t) => {
      await withDialogOpen(t, kind, async ({ program, tree, guards }) => {
        process.kill(program.pid, 'SIGTERM');
        await allGone([program.pid, ...tree, ...guards], 'the program and its ERP tree to end');
      });
    });
  }

  test("one close of the window by the window manager over the print dialog ends the program and its ERP tree", async (t) => {
    await withDialogOpen(t, 'print', async ({ program, tree, guards }) => {
      const [main] = windowsNamed(display, 'Calvex Desktop');
      x11(display, process.env.CALVEX_WM_CLOSE, main);
      await allGone([program.pid, ...tree, ...guards], 'the program and its ERP tree to end');
    });
  });

  test('cancelling the print dialog returns to the page, and the program goes on', async (t) => {
    await withDialogOpen(t, 'print', async ({ program, tree, dialog, name }) => {
      x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
      // The dialog takes no key for a moment after it comes into sight.
      await waitForActiveButton(display, program.busAddress, name, 'Cancel');
      x11(display, 'xdotool', 'key', '--clearmodifiers', 'Escape');
      await waitFor(() => windowsNamed(display, name).length === 0, { ...hang, what: 'the print dialog to close' });
      assert.equal(windowsNamed(display, 'Calvex Desktop').length, 1, 'the window stays');
      assert.ok([program.pid, ...tree].every(isAlive), 'the program and its ERP tree run on');
    });
  });
});
