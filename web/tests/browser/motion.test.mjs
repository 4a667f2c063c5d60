import assert from 'node:assert/strict';
import { after, afterEach, before, describe, it } from 'node:test';
import { launchChromium, watchPage } from './support/chromium.mjs';
import { startDistServer } from './support/distServer.mjs';
import { emitHostEvent, injectFakeHost } from './support/fakeHost.mjs';

const VIEWPORT = { width: 1440, height: 900 };
const REST_AFTER_MS = 10_000;

// Every animation of the page that never ends: what it changes and whether it plays.
const endless = (page) =>
  page.evaluate(() =>
    document
      .getAnimations()
      .filter((a) => a.effect.getComputedTiming().iterations === Infinity)
      .map((a) => ({
        name: a.animationName,
        state: a.playState,
        properties: [
          ...new Set(
            a.effect
              .getKeyframes()
              .flatMap((frame) => Object.keys(frame))
              .filter((key) => !['offset', 'computedOffset', 'easing', 'composite'].includes(key)),
          ),
        ].sort(),
      })),
  );

const finishEntry = (page) =>
  page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect.getComputedTiming().iterations !== Infinity)
        .map((a) => a.finished),
    ),
  );

describe('motion of the application page', () => {
  let dist;
  let browser;
  let opened = [];

  before(async () => {
    dist = await startDistServer();
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    await dist?.close();
  });
  afterEach(async () => {
    for (const { context, problems } of opened) {
      await context.close();
      assert.deepEqual(problems, []);
    }
    opened = [];
  });

  async function openPage({ host, reducedMotion = 'no-preference', clock = false } = {}) {
    const context = await browser.newContext({ viewport: VIEWPORT, reducedMotion });
    const page = await context.newPage();
    opened.push({ context, problems: watchPage(page) });
    if (host) await injectFakeHost(page, host);
    if (clock) {
      // Held still: only the test moves time on, however slowly the machine runs.
      await page.clock.install({ time: 0 });
      await page.clock.pauseAt(1000);
    }
    const scripts = [];
    page.on('request', (request) => scripts.push(new URL(request.url()).pathname));
    await page.goto(`${dist.origin}/`);
    return { page, scripts };
  }

  it('turns the border and floats the orbs by transform alone, loading the shared chunk once', async () => {
    const { page, scripts } = await openPage();
    await page.getByTestId('connect-card').waitFor();
    await finishEntry(page);
    await page.mouse.move(200, 300); // someone is there: the decorations play
    assert.deepEqual(
      (await endless(page)).map(({ name, state, properties }) => `${name} ${state} ${properties}`).sort(),
      ['login-border-spin running transform', 'login-orb-float running transform', 'login-orb-float running transform'],
    );
    await page.waitForLoadState('networkidle');
    const shared = scripts.filter((path) => /^\/assets\/shared-.*\.js$/.test(path));
    assert.equal(shared.length, 1, scripts.join(' '));
  });

  it('spins the boot spinner by transform alone', async () => {
    const booting = { ready: false, instanceUrl: '', managedByApp: true, message: 'ERP startet…', error: null };
    const { page } = await openPage({ host: { get_erp_boot_status: booting } });
    await page.getByTestId('boot-spinner').waitFor();
    assert.deepEqual(await endless(page), [{ name: 'spin', state: 'running', properties: ['transform'] }]);
  });

  const playStates = async (page) => [...new Set((await endless(page)).map((a) => a.state))];

  it('plays when the connect view shows, rests 10 s later, plays on input and stops while hidden', async () => {
    const { page } = await openPage({ clock: true });
    await page.getByTestId('connect-card').waitFor();
    assert.deepEqual(await playStates(page), ['running'], 'the view greets with its decorations');
    await page.clock.runFor(REST_AFTER_MS - 1000);
    assert.deepEqual(await playStates(page), ['running']);
    await page.clock.runFor(1000);
    assert.deepEqual(await playStates(page), ['paused'], 'at rest once nobody used it for 10 s');

    await page.mouse.move(200, 300);
    assert.deepEqual(await playStates(page), ['running']);
    await page.clock.runFor(REST_AFTER_MS);
    assert.deepEqual(await playStates(page), ['paused']);
    await page.mouse.move(200, 300);
    assert.deepEqual(await playStates(page), ['running']);

    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    assert.deepEqual(await playStates(page), ['paused']);
    assert.deepEqual(
      await page.evaluate(() => [...new Set(document.getAnimations().map((a) => a.playState))].filter((s) => s !== 'finished')),
      ['paused'],
    );
  });

  it('greets from the moment the connect view shows, however long the boot view stood before', async () => {
    const booting = { ready: false, instanceUrl: '', managedByApp: true, message: 'ERP startet…', error: null };
    const { page } = await openPage({ host: { get_erp_boot_status: booting }, clock: true });
    await page.getByTestId('boot-spinner').waitFor();
    await page.clock.runFor(3 * REST_AFTER_MS);
    assert.deepEqual(await playStates(page), ['running'], 'the spinner turns while the boot view stands');

    await emitHostEvent(page, 'erp-boot', { ...booting, ready: true, message: 'ERP bereit' });
    await page.getByTestId('connect-card').waitFor();
    assert.deepEqual(await playStates(page), ['running']);
    await page.clock.runFor(REST_AFTER_MS);
    assert.deepEqual(await playStates(page), ['paused']);
  });

  it('runs no endless decoration for a user who prefers reduced motion', async () => {
    const { page } = await openPage({ reducedMotion: 'reduce' });
    await page.getByTestId('connect-card').waitFor();
    assert.deepEqual(await endless(page), []);
  });
});
