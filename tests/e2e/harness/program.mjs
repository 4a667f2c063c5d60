// Starts a Calvex program the way a user would meet it: on its own X display,
// driven through WebKitWebDriver, with its own profile folders. Everything it
// starts is ended by stop().
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { HANG_MS } from './hang.mjs';
import { freshMark, leftAfter, marked } from './leftovers.mjs';
import { Session, request } from './webdriver.mjs';
import { startXvfb } from './xvfb.mjs';

export const programs = {
  desktop: process.env.CALVEX_DESKTOP ?? path.resolve('build/calvex-desktop'),
  setup: process.env.CALVEX_DESKTOP_SETUP ?? path.resolve('build/calvex-desktop-setup'),
  // What the setup carries and installs: the desktop program, stripped.
  carried: process.env.CALVEX_CARRIED_DESKTOP ?? path.resolve('build/calvex_setup_payload/calvex-desktop.exe'),
};

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Every temporary folder made through the harness that is still there when the test
// process ends, however it ends (a failed test, a launch that broke off), goes then.
const madeFolders = new Set();
process.on('exit', () => {
  for (const folder of madeFolders) fs.rmSync(folder, { recursive: true, force: true });
});

export function tempDir(prefix = 'calvex-e2e-') {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  madeFolders.add(folder);
  return folder;
}

// Removes a profile folder; the engine's helper processes may still be flushing
// their caches into it for a moment after the program ended.
export function removeProfile(profile) {
  fs.rmSync(profile, { recursive: true, force: true, maxRetries: 50, retryDelay: 200 });
  madeFolders.delete(profile);
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export { HANG_MS };

// Polls `check` until it gives a true value, which it returns. The bound only stops a hang
// (hang.mjs): a wait for what the program does never fails for a busy machine's slowness.

export async function waitFor(check, { timeout = HANG_MS, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

export function childrenOf(pid) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) found.push(Number(entry));
    } catch {
      // the process ended while we looked
    }
  }
  return found;
}

// The state letter of a process or thread from its stat file, or null once it is gone.
function stateIn(statFile) {
  try {
    const stat = fs.readFileSync(statFile, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0];
  } catch {
    return null;
  }
}

// A zombie has ended, unless only its main thread has (pthread_exit in main) while
// other threads run on.
export function isAlive(pid) {
  const state = stateIn(`/proc/${pid}/stat`);
  if (state === null) return false;
  if (state !== 'Z' && state !== 'X') return true;
  try {
    return fs
      .readdirSync(`/proc/${pid}/task`)
      .some((tid) => !['Z', 'X', null].includes(stateIn(`/proc/${pid}/task/${tid}/stat`)));
  } catch {
    return false;
  }
}

// One X display shared by the programs of a test file.
export async function startDisplay() {
  return startXvfb();
}

// A session bus of one launch's own, so that what the program and the web engine start on
// it (the accessibility bus) ends with the launch. Without one, GLib would start a bus
// through X11 that lives as long as the display.
async function startBus(env) {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    env,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    bus.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    bus.once('exit', (code) => reject(new Error(`dbus-daemon ended (${code})`)));
  });
  return {
    address,
    async stop() {
      if (bus.exitCode !== null || bus.signalCode !== null) return;
      const gone = new Promise((resolve) => bus.once('exit', resolve));
      bus.kill('SIGTERM');
      await gone;
    },
  };
}

// Launches `program` under WebKitWebDriver on `display`. `profile` keeps the
// XDG folders (and with them localStorage) across launches; `args` follow --automation on
// the program's command line. `prompts` is WebDriver's unhandledPromptBehavior; "ignore"
// leaves the program's dialogs to the test.
export async function launch({ program = programs.desktop, display, env = {}, profile, args = [], prompts } = {}) {
  // A profile made here goes with stop(); one passed in is the caller's to remove.
  const home = profile ?? tempDir('calvex-profile-');
  const ownProfile = profile === undefined;
  const runtimeDir = tempDir('calvex-run-');
  const started = [];  // what ends, last first, if the launch breaks off
  try {
    return await launchIn({ program, display, env, home, ownProfile, runtimeDir, args, prompts, started });
  } catch (error) {
    for (const stop of started.reverse()) await stop().catch(() => undefined);
    removeProfile(runtimeDir);
    if (ownProfile) removeProfile(home);
    throw error;
  }
}

// The environment of one launch: marked with `mark`, on `display`, with its XDG folders in
// `home`; `env` adds to it, and a key given as undefined is left out.
function launchEnv({ mark, display, home, runtimeDir, env }) {
  const launched = {
    ...process.env,
    CALVEX_E2E_LAUNCH: mark,
    DISPLAY: display.display,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_RUNTIME_DIR: runtimeDir,
    NO_AT_BRIDGE: '1',
    ...env,
  };
  delete launched.WAYLAND_DISPLAY;
  for (const [key, value] of Object.entries(env)) if (value === undefined) delete launched[key];
  return launched;
}

async function launchIn({ program, display, env, home, ownProfile, runtimeDir, args, prompts, started }) {
  const port = await freePort();
  // Marks the driver, the program and the web engine's processes, which end after it.
  const mark = freshMark('launch');
  const driverEnv = launchEnv({ mark, display, home, runtimeDir, env });
  const bus = await startBus(driverEnv);
  started.push(() => bus.stop());
  driverEnv.DBUS_SESSION_BUS_ADDRESS = bus.address;

  let driverLog = '';
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: driverEnv,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const stopDriver = async () => {
    if (driver.exitCode !== null || driver.signalCode !== null) return;
    const gone = new Promise((resolve) => driver.once('exit', resolve));
    driver.kill('SIGTERM');
    await gone;
  };
  started.push(async () => {
    await stopDriver();
    // The program the driver may have started, and the engine's processes.
    for (const { pid } of marked('CALVEX_E2E_LAUNCH', mark)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // already gone
      }
    }
    await leftAfter('CALVEX_E2E_LAUNCH', mark);
  });
  driver.stdout.on('data', (chunk) => (driverLog += chunk));
  driver.stderr.on('data', (chunk) => (driverLog += chunk));
  const base = `http://127.0.0.1:${port}`;
  await waitFor(() => request(base, 'GET', '/status').then((s) => s.ready, () => false), {
    what: 'WebKitWebDriver',
  });

  const created = await request(base, 'POST', '/session', {
    capabilities: {
      alwaysMatch: {
        'webkitgtk:browserOptions': { binary: program, args: ['--automation', ...args] },
        // A script that waits in the page for what the program does bounds its wait by
        // HANG_MS itself; the driver's own limit comes only after that.
        timeouts: { script: 2 * HANG_MS },
        ...(prompts ? { unhandledPromptBehavior: prompts } : {}),
      },
    },
  });
  const session = new Session(base, created.sessionId);
  const pid = childrenOf(driver.pid).find((p) => {
    try {
      return fs.readlinkSync(`/proc/${p}/exe`) === fs.realpathSync(program);
    } catch {
      return false;
    }
  });

  return {
    session,
    pid,
    profile: home,
    // The launch's session bus, on which its accessibility bus is found.
    busAddress: bus.address,
    log: () => driverLog,
    capabilities: created.capabilities,
    // Waits until the program's page has its bridge and is fully loaded.
    async ready() {
      await waitFor(
        () =>
          session
            .execute('return document.readyState === "complete" && !!window.__CALVEX_INTERNALS__;')
            .catch(() => false),
        { what: 'the page' },
      );
    },
    // Reloads the program's page and waits for the new one: the old page is marked,
    // so that a busy machine's slow unload is not taken for the new page being ready.
    async reload() {
      await session.execute('window.__beforeReload = true; location.reload();');
      await waitFor(() => session.execute('return !window.__beforeReload;').catch(() => false), {
        what: 'the page to reload',
      });
      await this.ready();
    },
    async waitForExit(timeout = HANG_MS) {
      await waitFor(() => !isAlive(pid), { timeout, what: `program ${pid} to end` });
    },
    async stop() {
      await session.end();
      // Ending the session ends the program too, which may be gone between the look and the signal.
      const signal = (name) => {
        try {
          process.kill(pid, name);
        } catch (error) {
          if (error.code !== 'ESRCH') throw error;
        }
      };
      if (isAlive(pid)) {
        signal('SIGTERM');
        await waitFor(() => !isAlive(pid), { timeout: 10000, what: 'program end' }).catch(() => {
          if (isAlive(pid)) signal('SIGKILL');
        });
      }
      await stopDriver();
      await bus.stop();
      // The web engine's processes end after the program: wait for them, or one still
      // writing into the profile races the caller removing it. Whatever stays longer is a
      // leak, which the suite's check (run_suite.mjs) names and fails.
      await leftAfter('CALVEX_E2E_LAUNCH', mark);
      removeProfile(runtimeDir);
      if (ownProfile) removeProfile(home);
    },
  };
}

// Starts `program` on `display` without WebDriver, as a user starts it: what the web engine
// does only outside automation (printing, asking before a page is left) is seen here. `profile` holds the XDG folders of
// an earlier launch; the program runs in it, so what it writes by default (a print to
// file) stays there.
export async function startProgram({ program = programs.desktop, display, profile, env = {}, args = [] } = {}) {
  const mark = freshMark('program');
  const programEnv = launchEnv({ mark, display, home: profile, runtimeDir: tempDir('calvex-run-'), env });
  const bus = await startBus(programEnv);
  programEnv.DBUS_SESSION_BUS_ADDRESS = bus.address;
  const child = spawn(program, args, { cwd: profile, env: programEnv, stdio: 'ignore' });
  return {
    pid: child.pid,
    // The session bus, on which its accessibility bus is found.
    busAddress: bus.address,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const gone = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await gone;
      }
      await bus.stop();
      await leftAfter('CALVEX_E2E_LAUNCH', mark);
      removeProfile(programEnv.XDG_RUNTIME_DIR);
    },
  };
}
