// Debian's Chromium driven by playwright-core; no browser is ever downloaded.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { HANG_MS } from '../../support/hang.mjs';

export const CHROMIUM = process.env.CALVEX_CHROMIUM ?? '/usr/bin/chromium';

const BASE_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/**
 * Starts a headless Chromium with a fresh profile. hostMap maps host names to
 * 127.0.0.1 ports, so that an address such as https://acme.calvex.test reaches a
 * local test server.
 */
export async function launchChromium({ hostMap = {} } = {}) {
  const rules = Object.entries(hostMap).map(([host, port]) => `MAP ${host} 127.0.0.1:${port}`);
  const args = [...BASE_FLAGS];
  if (rules.length) args.push(`--host-resolver-rules=${rules.join(',')}`, '--ignore-certificate-errors');
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args });
}

/**
 * A browser context whose waits (locators, navigation, waitForFunction) give up only on a
 * hang, never on a busy machine's slowness.
 */
export async function openContext(browser, options) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(HANG_MS);
  context.setDefaultNavigationTimeout(HANG_MS);
  return context;
}

/** A page of a context of its own, with the waits of openContext. */
export async function openPage(browser, options) {
  return (await openContext(browser, options)).newPage();
}

const WEB_DIR = resolve(fileURLToPath(import.meta.url), '../../../..');

/** Screenshots go into the build folder for a person to look at. */
export function screenshotPath(name) {
  const dir = process.env.CALVEX_SCREENSHOT_DIR ?? join(WEB_DIR, '..', 'build', 'screenshots');
  mkdirSync(dir, { recursive: true });
  return join(dir, `${name}.png`);
}

/** Collects what the page reports about refused content and script errors. */
export function watchPage(page) {
  const problems = [];
  page.on('console', (message) => {
    const text = message.text();
    if (/Content Security Policy|Refused to/i.test(text)) problems.push(`console: ${text}`);
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  return problems;
}
