// The installer end to end: the real setup program under Xvfb with the test fake of
// PowerShell first on PATH (PowerShell cannot exist here). The fake acts out the launcher
// (copies the payload to the install folder) so the wizard can install, fail, maintain,
// uninstall and launch what it installed; the application's update check and setup start
// are called through its page bridge.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { HANG_MS, isAlive, launch, programs, sleep, startDisplay, tempDir, waitFor } from './harness/program.mjs';
import { savePicture } from './harness/ui.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const fakePowerShellDir = path.resolve(here, '../setup_installer/fake_powershell');

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

// Environment of a program whose Program Files folder, PowerShell and temp folder are the test's.
function installerEnv(root, outcome = {}) {
  const env = {
    PATH: `${fakePowerShellDir}:${process.env.PATH}`,
    ProgramFiles: path.join(root, 'Program Files'),
    TMPDIR: path.join(root, 'tmp'),
    CALVEX_FAKE_PS_LOG: path.join(root, 'log'),
    CALVEX_LOCAL_ERP: undefined,
    CALVEX_DESKTOP_UPDATE_URL: undefined,
    // The virtual display has no render device; shared memory draws what it shows.
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
  };
  fs.mkdirSync(env.TMPDIR, { recursive: true });
  for (const [name, value] of Object.entries(outcome)) env[`CALVEX_FAKE_PS_${name}`] = value;
  return env;
}

// Removes a test folder; the web engine's helper processes may still write their caches
// for a moment after the program has ended.
async function removeTree(dir) {
  const until = Date.now() + HANG_MS;
  for (;;) {
    try {
      fs.rmSync(dir, { recursive: true, force: true });
      return;
    } catch (error) {
      if (Date.now() > until) throw error;
      await sleep(250);
    }
  }
}

function fakeCalls(root) {
  const log = path.join(root, 'log');
  if (!fs.existsSync(log)) return [];
  return fs
    .readdirSync(log)
    .sort()
    .map((file) => JSON.parse(fs.readFileSync(path.join(log, file), 'utf8')));
}

const pageText = (app) => app.session.execute('return document.body.innerText;');

async function waitForText(app, text, what = text) {
  return waitFor(async () => (await pageText(app).catch(() => '')).includes(text), { what });
}

async function clickButton(app, label) {
  const clicked = await app.session.execute(
    `const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]);
     if (!button || button.disabled) return false;
     button.click();
     return true;`,
    label,
  );
  assert.ok(clicked, `button "${label}"`);
}

// Processes whose executable is `file`.
function processesOf(file) {
  const real = fs.realpathSync(file);
  return fs.readdirSync('/proc').filter((entry) => {
    if (!/^\d+$/.test(entry)) return false;
    try {
      return fs.readlinkSync(`/proc/${entry}/exe`) === real && isAlive(Number(entry));
    } catch {
      return false;
    }
  });
}

// An installation as install.ps1 leaves it: program and version file (and a setup copy).
function fakeInstallation(root, { version = '1.0.0', setup } = {}) {
  const dir = path.join(root, 'Program Files', 'Calvex');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'Calvex Desktop.exe'), 'program');
  fs.writeFileSync(path.join(dir, 'version.txt'), version);
  if (setup) {
    fs.writeFileSync(path.join(dir, 'Calvex Desktop Setup.exe'), setup, { mode: 0o755 });
  }
  return dir;
}

describe('setup wizard', () => {
  test('a fresh install runs the launcher, writes the carried program and starts it', async () => {
    const root = tempDir('calvex-e2e-install-');
    const app = await launch({ program: programs.setup, display, env: installerEnv(root, { PLAY: '1' }) });
    let started = [];
    try {
      await app.ready();
      await waitForText(app, 'Willkommen bei');
      await clickButton(app, 'Weiter');
      await waitForText(app, 'Installations-Optionen');
      const installDir = path.join(root, 'Program Files', 'Calvex');
      assert.equal(await app.session.execute(`return document.getElementById('setup-install-dir').value;`), installDir);
      await clickButton(app, 'Installieren');
      await waitForText(app, 'Fertigstellen', 'the done view');
      await savePicture(display, null, 'setup-install-done.png');

      const installed = path.join(installDir, 'Calvex Desktop.exe');
      assert.ok(fs.readFileSync(installed).equals(fs.readFileSync(programs.carried)), 'installed program = carried program');
      const calls = fakeCalls(root);
      assert.equal(calls.length, 1);
      assert.equal(calls[0].elevated, true, 'a folder under Program Files runs elevated');
      const launcher = Buffer.from(calls[0].scriptBase64, 'base64');
      assert.deepEqual([...launcher.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
      assert.equal(fs.readdirSync(path.join(root, 'tmp')).length, 0, 'launcher and payload folder removed');

      await clickButton(app, 'Fertigstellen');
      await app.waitForExit();
      started = await waitFor(() => processesOf(installed).length > 0 && processesOf(installed), {
        what: 'the installed program',
      });
    } finally {
      for (const pid of started) process.kill(Number(pid), 'SIGKILL');
      await app.stop();
      await removeTree(root);
    }
  });

  test('without ProgramFiles the folder field shows the Windows default exactly as its hint', async () => {
    const root = tempDir('calvex-e2e-default-dir-');
    const app = await launch({ program: programs.setup, display, env: { ...installerEnv(root), ProgramFiles: undefined } });
    try {
      await app.ready();
      await waitForText(app, 'Willkommen bei');
      await clickButton(app, 'Weiter');
      await waitForText(app, 'Installations-Optionen');
      assert.equal(await app.session.execute(`return document.getElementById('setup-install-dir').value;`), 'C:\\Program Files\\Calvex');
      assert.match(await pageText(app), /Standard: C:\\Program Files\\Calvex/);
    } finally {
      await app.stop();
      await removeTree(root);
    }
  });

  test('a failed run shows the error text unchanged', async () => {
    const root = tempDir('calvex-e2e-fail-');
    const env = installerEnv(root, { EXIT: '1', STDERR: 'Zugriff verweigert: „C:\\Program Files“\r\n' });
    const app = await launch({ program: programs.setup, display, env });
    try {
      await app.ready();
      await waitForText(app, 'Willkommen bei');
      await clickButton(app, 'Weiter');
      await clickButton(app, 'Installieren');
      await waitForText(app, 'Installation fehlgeschlagen: Zugriff verweigert: „C:\\Program Files“');
      await waitFor(async () => !(await pageText(app)).includes('wird installiert'), { what: 'the options view' });
      assert.match(await pageText(app), /Installations-Optionen/);
      await savePicture(display, null, 'setup-install-failed.png');
    } finally {
      await app.stop();
      await removeTree(root);
    }
  });

  test('--maintain and --uninstall open their views for an installation', async () => {
    const root = tempDir('calvex-e2e-maintain-');
    const dir = fakeInstallation(root);
    try {
      const maintain = await launch({ program: programs.setup, display, env: installerEnv(root), args: ['--maintain'] });
      try {
        await maintain.ready();
        await waitForText(maintain, 'Calvex ist bereits installiert');
      } finally {
        await maintain.stop();
      }
      const uninstall = await launch({
        program: programs.setup,
        display,
        env: installerEnv(root, { PLAY: '1' }),
        args: ['--UNINSTALL'],
      });
      try {
        await uninstall.ready();
        await waitForText(uninstall, 'Calvex deinstallieren?');
        const cli = await uninstall.session.invoke('setup_cli_mode');
        assert.deepEqual(cli, { ok: { uninstall: true, maintain: false } });
        assert.deepEqual(await uninstall.session.invoke('setup_uninstall'), { ok: null });
        assert.equal(fs.existsSync(path.join(dir, 'Calvex Desktop.exe')), false);
        const state = await uninstall.session.invoke('setup_detect_install');
        assert.equal(state.ok.installed, false);
      } finally {
        await uninstall.stop();
      }
    } finally {
      await removeTree(root);
    }
  });
});

describe('application page', () => {
  test('the update check reads version.json beside the program and the setup copy is started', async () => {
    const root = tempDir('calvex-e2e-update-');
    // The application runs from a folder of its own, with a version manifest beside it.
    const appDir = path.join(root, 'app');
    fs.mkdirSync(appDir);
    const program = path.join(appDir, 'calvex-desktop');
    fs.copyFileSync(programs.desktop, program);
    fs.chmodSync(program, 0o755);
    fs.writeFileSync(path.join(appDir, 'version.json'), '{"version": "2.5.0"}\n');
    const marker = path.join(root, 'setup-started');
    fakeInstallation(root, { setup: `#!/bin/sh\nprintf '%s' "$#" > '${marker}'\n` });
    const app = await launch({ program, display, env: installerEnv(root) });
    try {
      await app.ready();
      assert.deepEqual(await app.session.invoke('setup_check_update'), {
        ok: { current: '1.0.0', available: '2.5.0', updateAvailable: true, source: 'local-manifest' },
      });
      assert.deepEqual(await app.session.invoke('setup_launch_setup'), { ok: null });
      await waitFor(() => fs.existsSync(marker) && fs.readFileSync(marker, 'utf8') === '0', {
        what: 'the setup program, started without arguments',
      });
    } finally {
      await app.stop();
      await removeTree(root);
    }
  });

  test('the status bar announces the version from version.json and "Setup öffnen" starts the setup', async () => {
    const root = tempDir('calvex-e2e-banner-');
    const appDir = path.join(root, 'app');
    fs.mkdirSync(appDir);
    const program = path.join(appDir, 'calvex-desktop');
    fs.copyFileSync(programs.desktop, program);
    fs.chmodSync(program, 0o755);
    fs.writeFileSync(path.join(appDir, 'version.json'), '["2.5.0"]');
    const marker = path.join(root, 'setup-started');
    fakeInstallation(root, { setup: `#!/bin/sh\nprintf '%s' "$#" > '${marker}'\n` });
    // A stand-in instance on 127.0.0.1 for the framed view; the update check does not need it.
    const instance = http.createServer((req, res) => res.end('<!doctype html><title>ERP</title>ERP'));
    await new Promise((resolve) => instance.listen(0, '127.0.0.1', resolve));
    const origin = `http://127.0.0.1:${instance.address().port}`;
    const profile = tempDir('calvex-profile-');
    try {
      const first = await launch({ program, display, profile, env: installerEnv(root) });
      try {
        await first.ready();
        await first.session.execute('localStorage.setItem("instanceUrl", arguments[0]);', origin);
      } finally {
        await first.stop();
      }
      const app = await launch({ program, display, profile, env: installerEnv(root) });
      try {
        await app.ready();
        await waitForText(app, 'Neue Desktop-Version 2.5.0 verfügbar (aktuell 1.0.0).');
        await clickButton(app, 'Setup öffnen');
        await waitFor(() => fs.existsSync(marker) && fs.readFileSync(marker, 'utf8') === '0', {
          what: 'the setup program, started without arguments',
        });
        await waitForText(app, 'Setup gestartet — dort kannst du aktualisieren.');
      } finally {
        await app.stop();
      }
    } finally {
      instance.close();
      await removeTree(root);
      await removeTree(profile);
    }
  });
});
