import assert from 'node:assert/strict';
import { after, afterEach, before, describe, it } from 'node:test';
import { launchChromium, openContext, watchPage } from './support/chromium.mjs';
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

// Two pictures (PNG) compared in the page: pixels differing by more than 2 levels in a
// channel (rounding when layers are composited apart, as antialiasing) and the largest difference.
const difference = (page, a, b) =>
  page.evaluate(
    async ([one, two]) => {
      const read = async (base64) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, image.width, image.height).data;
      };
      const [x, y] = await Promise.all([read(one), read(two)]);
      let over = 0;
      let largest = 0;
      for (let i = 0; i < x.length; i++) {
        const d = Math.abs(x[i] - y[i]);
        largest = Math.max(largest, d);
        if (d > 2) over++;
      }
      return { over, largest };
    },
    [a.toString('base64'), b.toString('base64')],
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
    const context = await openContext(browser, { viewport: VIEWPORT, reducedMotion });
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
    // Drawn without layers the border turns in five pieces and the orbs hold their places.
    await page.evaluate(() => (document.documentElement.dataset.drawing = 'software'));
    assert.deepEqual(
      (await endless(page)).map(({ name, state, properties }) => `${name} ${state} ${properties}`).sort(),
      [
        ...Array(5).fill('login-border-spin running transform'),
        'login-orb-float-held running transform',
        'login-orb-float-held running transform',
      ],
    );
    await page.waitForLoadState('networkidle');
    const shared = scripts.filter((path) => /^\/assets\/shared-.*\.js$/.test(path));
    assert.equal(shared.length, 1, scripts.join(' '));
  });

  // Drawn without layers, the border turns in pieces at different rates and the orbs hold
  // their places for a tenth of a second; at every step they share, the picture must be the
  // one the page shows where it is composited: one smoothly turning layer, gliding orbs.
  it('draws the same picture without layers as with them at the steps the pieces share', async () => {
    const { page } = await openPage();
    const card = page.getByTestId('connect-card');
    await card.waitFor();
    await finishEntry(page);
    await page.mouse.move(5, 5); // away from the card: no hover glow
    const frame = async (time, software) => {
      await page.evaluate(
        ([t, withoutLayers]) => {
          if (withoutLayers) document.documentElement.dataset.drawing = 'software';
          else delete document.documentElement.dataset.drawing;
          for (const a of document.getAnimations()) {
            if (a.effect.getComputedTiming().iterations !== Infinity) continue;
            a.pause();
            a.currentTime = t;
          }
        },
        [time, software],
      );
      const box = await card.boundingBox();
      return page.screenshot({ clip: { x: box.x - 30, y: box.y - 30, width: box.width + 60, height: box.height + 60 } });
    };
    for (const time of [0, 500, 1000, 3500, 6500]) {
      const { over, largest } = await difference(page, await frame(time, true), await frame(time, false));
      assert.equal(over, 0, `without and with layers differ at ${time} ms (largest ${largest} levels)`);
    }
    // Between the steps the pieces lag behind: the check sees that they are not one layer.
    const between = await difference(page, await frame(4750, true), await frame(4750, false));
    assert.ok(between.largest > 0, 'the check tells the two apart');
  });

  // Drawn without layers, every frame of the card's decorations repaints most of the view
  // on the page's one thread, and every answer of the address check waits behind one.
  it('holds the card still while the address is checked where it is drawn without layers, but for the button', async () => {
    const { page } = await openPage();
    let answerHealth;
    let healthArrived;
    const healthAsked = new Promise((resolve) => (healthArrived = resolve));
    await page.route('**/api/health', (route) => {
      answerHealth = () => route.abort();
      healthArrived();
    });
    await page.getByTestId('connect-card').waitFor();
    await finishEntry(page);
    await page.mouse.move(200, 300);
    // Each endless animation by name, with its play states.
    const states = async () => {
      const byName = {};
      for (const { name, state } of await endless(page)) byName[name] = [...new Set([...(byName[name] ?? []), state])];
      return Object.fromEntries(Object.entries(byName).map(([name, seen]) => [name, seen.sort().join()]));
    };
    const check = async () => {
      await page.getByLabel('Instanz-Domain').fill('https://erp.example.test');
      await page.getByRole('button', { name: 'Verbinden' }).click();
      await healthAsked;
      await page.getByText('Verbindung wird geprüft…').waitFor();
    };

    // The field and the button take their busy look at once rather than fading into it.
    const fades = () =>
      page.evaluate(() =>
        ['.login-form-field__input-wrap', '.login-form-submit'].map(
          (selector) => getComputedStyle(document.querySelector(selector)).transitionDuration,
        ),
      );

    // Nor do the hover looks fade: the click would wait behind their frames.
    const hoverFades = () =>
      page.evaluate(() => [
        getComputedStyle(document.querySelector('.login-form-submit')).transitionDuration,
        getComputedStyle(document.querySelector('.login-form-shell'), '::after').transitionDuration,
      ]);
    assert.notDeepEqual(await hoverFades(), ['0s', '0s']);
    await page.evaluate(() => (document.documentElement.dataset.drawing = 'software'));
    assert.deepEqual(await hoverFades(), ['0s', '0s']);
    await check();
    assert.deepEqual(await fades(), ['0s', '0s']);
    // The start of the check changes the field and the button alone: the field that had
    // the keyboard keeps its focus look, the button under the pointer its hover shadow,
    // the disabled button only dims, and its label goes unkerned.
    assert.deepEqual(
      await page.evaluate(() => {
        const wrap = getComputedStyle(document.querySelector('.login-form-field__input-wrap'));
        const button = getComputedStyle(document.querySelector('.login-form-submit'));
        return [wrap.transform, wrap.boxShadow !== 'none', button.boxShadow.includes('14px 32px'), button.filter, button.textRendering];
      }),
      ['matrix(1, 0, 0, 1, 0, -1)', true, true, 'none', 'optimizespeed'],
    );
    assert.deepEqual(await states(), {
      'login-border-spin': 'paused',
      'login-orb-float-held': 'paused',
      'login-pulse-ring': 'running',
      'login-shimmer': 'running',
      spin: 'running',
    });
    // Where the page is composited the decorations cost the page's thread nothing.
    await page.evaluate(() => delete document.documentElement.dataset.drawing);
    assert.notDeepEqual(await fades(), ['0s', '0s']);
    assert.deepEqual(await states(), {
      'login-border-spin': 'running',
      'login-orb-float': 'running',
      'login-pulse-ring': 'running',
      'login-shimmer': 'running',
      spin: 'running',
    });
    // The check over, they play on and the busy look has gone. Whether the button under
    // the pointer shimmers again depends on when the browser takes up the pointer once
    // the button is enabled: its shimmer is left out.
    await page.evaluate(() => (document.documentElement.dataset.drawing = 'software'));
    answerHealth();
    await page.getByRole('alert').waitFor();
    const { 'login-border-spin': border, 'login-orb-float-held': orbs, ...button } = await states();
    assert.deepEqual([border, orbs], ['running', 'running']);
    assert.deepEqual(Object.keys(button).filter((name) => name !== 'login-shimmer'), [], 'the busy look has gone');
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
