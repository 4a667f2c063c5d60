import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { HANG_MS } from '../../support/hang.mjs';
import { FakeHost } from './fakeHost.mjs';
import { serveDist } from './server.mjs';

const WEB_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');
// CTest builds web/dist once for all browser tests; CALVEX_WEB_DIST names another build.
const DIST_DIR = process.env.CALVEX_WEB_DIST ?? join(WEB_DIR, 'dist');
const SCREENSHOT_DIR = join(process.env.CALVEX_SCREENSHOT_DIR ?? join(WEB_DIR, 'test-results'), 'setup');

// Debian's Chromium; the tests never download a browser of their own.
const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export const WINDOW = { width: 680, height: 540 };

export const NOT_INSTALLED = {
  installed: false,
  installDir: null,
  version: null,
  exePath: null,
  setupPath: null,
  machineWide: false,
};

export function installedAt(dir, version = '1.0.0') {
  return {
    installed: true,
    installDir: dir,
    version,
    exePath: `${dir}\\Calvex Desktop.exe`,
    setupPath: `${dir}\\Calvex Desktop Setup.exe`,
    machineWide: true,
  };
}

export function bootState({ installed = NOT_INSTALLED, uninstall = false, maintain = false, update } = {}) {
  return {
    defaultInstallDir: 'C:\\Program Files\\Calvex',
    packageVersion: '1.1.0',
    cli: { uninstall, maintain },
    installed,
    update: update ?? {
      current: installed.version ?? '1.1.0',
      available: '1.1.0',
      updateAvailable: false,
      source: 'package',
    },
  };
}

// One browser (fresh profile folder) and one page server per test file.
export async function startSuite() {
  const profile = await mkdtemp(join(tmpdir(), 'calvex-setup-chromium-'));
  const server = await serveDist(DIST_DIR);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: WINDOW,
  });
  // What the page does is waited for only against a hang, never against a busy machine.
  context.setDefaultTimeout(HANG_MS);
  context.setDefaultNavigationTimeout(HANG_MS);
  // Nothing leaves the machine: the web-font service is unreachable here, as
  // it is for a user without a connection; the page falls back to system fonts.
  await context.route(/^(?!http:\/\/127\.0\.0\.1[:/])/, (route) => route.abort());
  return {
    async open(host, { clock = false } = {}) {
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(error.message));
      page.on('console', (message) => {
        if (/Content Security Policy/i.test(message.text())) problems.push(message.text());
      });
      await host.attach(page);
      if (clock) await page.clock.install({ time: 0 });
      await page.goto(`${server.origin}/setup.html`);
      return { page, problems };
    },
    async close() {
      await context.close();
      await server.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

export { FakeHost };

export const currentView = (page) => page.locator('[data-view]').getAttribute('data-view');

// Polls `check` until it gives true; the bound only stops a hang (HANG_MS).
export async function waitFor(check, what, timeoutMs = HANG_MS) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await check();
    if (last === true) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
    await new Promise((done) => setTimeout(done, 20));
  }
}

export async function waitForView(page, view) {
  await waitFor(async () => (await currentView(page)) === view || (await currentView(page)), `view ${view}`);
}

// The step text and percent shown by either progress view.
export async function progressShown(page) {
  const step = await page.getByTestId('setup-step').textContent();
  const percent = await page.getByTestId('setup-percent').textContent();
  return `${percent} ${step}`;
}

export async function waitForProgress(page, expected) {
  await waitFor(async () => (await progressShown(page)) === expected || (await progressShown(page)), expected);
}

export async function screenshot(page, name) {
  await mkdir(SCREENSHOT_DIR, { recursive: true });
  await page.screenshot({ path: join(SCREENSHOT_DIR, `${name}.png`) });
}

// Moves the page's fake clock on in small steps until the check holds; gives
// the fake time that passed. Host answers arrive in real time meanwhile.
export async function advanceUntil(page, check, what, { stepMs = 10, maxMs = 5000 } = {}) {
  let elapsed = 0;
  while (!(await check())) {
    if (elapsed >= maxMs) throw new Error(`still waiting for ${what} after ${elapsed} ms of page time`);
    await page.clock.runFor(stepMs);
    elapsed += stepMs;
  }
  return elapsed;
}
