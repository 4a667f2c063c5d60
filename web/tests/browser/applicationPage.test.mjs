import assert from 'node:assert/strict';
import { after, afterEach, before, describe, it } from 'node:test';
import { launchChromium, openContext, screenshotPath, watchPage } from './support/chromium.mjs';
import { startDistServer } from './support/distServer.mjs';
import { FakeErp } from './support/fakeErp.mjs';
import { emitHostEvent, fakeHostCalls, injectFakeHost } from './support/fakeHost.mjs';

// A cloud-style address that Chromium resolves to the fake instance's HTTPS port.
const CLOUD_HOST = 'acme.calvex.test';
const VIEWPORT = { width: 1440, height: 900 };

describe('application page in Chromium', () => {
  let dist;
  let erp;
  let browser;
  let opened = [];

  before(async () => {
    erp = await new FakeErp().start({ tlsHost: CLOUD_HOST });
    dist = await startDistServer();
    browser = await launchChromium({ hostMap: { [CLOUD_HOST]: erp.httpsPort } });
  });

  after(async () => {
    await browser?.close();
    await dist?.close();
    await erp?.close();
  });

  afterEach(async () => {
    erp.setHealthy();
    for (const { context, problems } of opened) {
      await context.close();
      assert.deepEqual(problems, [], 'the page reported refused content or script errors');
    }
    opened = [];
  });

  // A fresh profile per test: its own local storage.
  async function openPage({ host } = {}) {
    const context = await openContext(browser, { viewport: VIEWPORT });
    const page = await context.newPage();
    const problems = watchPage(page);
    opened.push({ context, problems });
    await page.addInitScript(() => {
      window.__policyViolations = [];
      document.addEventListener('securitypolicyviolation', (e) =>
        window.__policyViolations.push(`${e.violatedDirective} ${e.blockedURI}`),
      );
    });
    if (host) await injectFakeHost(page, host);
    const response = await page.goto(`${dist.origin}/`);
    return { page, response };
  }

  const localAddress = () => `localhost:${erp.httpPort}`;
  const localOrigin = () => `http://127.0.0.1:${erp.httpPort}`;
  const input = (page) => page.locator('#instance-domain');
  const storage = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

  async function connect(page, address) {
    await input(page).fill(address);
    await page.getByRole('button', { name: 'Verbinden' }).click();
  }

  async function expectApplicationView(page, origin) {
    const frame = page.locator('iframe[title="Calvex"]');
    await frame.waitFor();
    assert.equal(await frame.getAttribute('src'), `${origin}/`);
    await page.frameLocator('iframe[title="Calvex"]').getByText('ERP Web UI — Projekte, Lager, Angebote').waitFor();
    await page.getByTestId('status-connection').getByText('Verbunden').waitFor();
    assert.equal(await storage(page, 'instanceUrl'), origin);
  }

  it('loads under the application policy with nothing refused', async () => {
    const { page, response } = await openPage();
    assert.equal(response.headers()['content-security-policy'], dist.policy);
    await page.getByRole('heading', { name: 'Mit deiner Instanz verbinden' }).waitFor();
    await page.waitForLoadState('networkidle');
    // Every image of the page loaded from the page's own origin.
    const images = await page.evaluate(() =>
      [...document.images].map((img) => ({ src: img.src, ok: img.complete && img.naturalWidth > 0 })),
    );
    assert.ok(images.length >= 2);
    for (const image of images) {
      assert.ok(image.ok, `image ${image.src} did not load`);
      assert.ok(image.src.startsWith(`${dist.origin}/assets/`), image.src);
    }
    assert.deepEqual(await page.evaluate(() => window.__policyViolations), []);
    await page.waitForTimeout(900); // let the entry animations finish for the picture
    await page.screenshot({ path: screenshotPath('app-connect') });
  });

  it('connects with a bare host name over https and frames its origin', async () => {
    const { page } = await openPage();
    await connect(page, `${CLOUD_HOST}/api/gateway`);
    await expectApplicationView(page, `https://${CLOUD_HOST}`);
    await page.getByTestId('tenant-name').getByText('Acme Test GmbH', { exact: true }).waitFor();
    assert.equal(await page.getByTestId('title-host').textContent(), CLOUD_HOST);
    assert.equal(await page.getByTestId('status-host').textContent(), CLOUD_HOST);

    const health = erp.requestsTo('/api/health').at(-1);
    assert.equal(health.headers['x-calvex-client'], 'DESKTOP');
    const gateway = erp.requestsTo('/api/gateway').filter((r) => r.method === 'POST').at(-1);
    assert.deepEqual(JSON.parse(gateway.body), { client: 'DESKTOP', action: 'GET_BRANDING', token: null, payload: {} });
    // The framed web UI loads as in a browser, without the client identification.
    const root = erp.requestsTo('/').at(-1);
    assert.equal(root.headers['x-calvex-client'], undefined);
    await page.screenshot({ path: screenshotPath('app-connected') });
  });

  it('connects with localhost:PORT, reloads and signs out in the frame', async () => {
    const { page } = await openPage();
    await connect(page, localAddress());
    await expectApplicationView(page, localOrigin());
    // In the preview no host answers the update check; the version stays as shipped.
    assert.equal(await page.getByTitle('Nach Updates suchen').textContent(), 'v1.1.0');

    await page.getByRole('button', { name: 'Neu laden' }).click();
    const reloaded = await page.locator('iframe[title="Calvex"]').getAttribute('src');
    assert.match(reloaded, new RegExp(`^${localOrigin()}/\\?_ts=\\d+$`));
    await page.getByTestId('status-connection').getByText('Verbunden').waitFor();
    assert.ok(erp.requestsTo('/').some((r) => r.search.startsWith('?_ts=')));

    await page.getByRole('button', { name: 'Abmelden' }).click();
    await page.frameLocator('iframe[title="Calvex"]').getByText('Du bist abgemeldet.').waitFor();
    assert.equal(erp.requestsTo('/logout').length, 1);
  });

  it('lays out every font of the application view on the connect view, out of sight, before the switch', async () => {
    // Family, size, weight, style and numerals: what the engine resolves a font by.
    const fontsOf = (page, selector) =>
      page.evaluate((sel) => {
        const key = (el) => {
          const s = getComputedStyle(el);
          return [s.fontFamily, s.fontSize, s.fontWeight, s.fontStyle, s.fontVariantNumeric].join(' | ');
        };
        const withText = (el) =>
          [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '');
        return [...new Set([...document.querySelectorAll(sel)].filter(withText).map(key))].sort();
      }, selector);

    const { page } = await openPage();
    const warmup = page.locator('[data-font-warmup]');
    await warmup.waitFor({ state: 'attached' });
    assert.equal(await warmup.getAttribute('aria-hidden'), 'true');
    assert.equal(await warmup.evaluate((el) => getComputedStyle(el).visibility), 'hidden');
    const room = await warmup.evaluate((el) => {
      const box = el.getBoundingClientRect();
      return { width: box.width, height: box.height, overflow: getComputedStyle(el).overflow };
    });
    assert.deepEqual(room, { width: 0, height: 0, overflow: 'hidden' }, 'the warm-up takes no room on the connect view');
    const warmed = await fontsOf(page, '[data-font-warmup] *');

    // The framed page is held back, so the view is seen with its loading cover.
    let releaseFrame;
    const frameHeld = new Promise((resolve) => (releaseFrame = resolve));
    await page.route(`${localOrigin()}/`, async (route) => {
      await frameHeld;
      await route.continue();
    });
    await connect(page, localAddress());
    await page.getByTestId('frame-loading').waitFor();
    const shown = await fontsOf(page, 'header, header *, main *, footer, footer *');
    releaseFrame();
    await expectApplicationView(page, localOrigin());

    assert.ok(shown.length >= 4, `the view's text was seen: ${shown.join('; ')}`);
    assert.deepEqual(
      shown.filter((font) => !warmed.includes(font)),
      [],
      `fonts of the application view not laid out ahead; warmed: ${warmed.join('; ')}`,
    );
  });

  it('shows the German error for a failing health check, shakes once and forgets the address', async () => {
    erp.setFailing({ status: 503, statusText: 'Service Unavailable' });
    const { page } = await openPage();
    await page.getByTestId('connect-card').waitFor();
    // Count the card's shakes, however slowly the test itself runs.
    await page.evaluate(() => {
      const card = document.querySelector('[data-testid="connect-card"]');
      window.__shakes = 0;
      let shaking = false;
      new MutationObserver(() => {
        const now = card.classList.contains('login-form-card--shake');
        if (now && !shaking) window.__shakes += 1;
        shaking = now;
      }).observe(card, { attributes: true, attributeFilter: ['class'] });
    });
    await connect(page, localAddress());
    const alert = page.getByRole('alert');
    await alert.waitFor();
    assert.equal(await alert.textContent(), 'HTTP Fehler: 503 - Service Unavailable');
    assert.equal(await storage(page, 'instanceUrl'), null);
    assert.equal(await input(page).inputValue(), localAddress());
    await page.waitForFunction(() => !document.querySelector('.login-form-card--shake'));
    assert.equal(await page.evaluate(() => window.__shakes), 1);
    await page.screenshot({ path: screenshotPath('app-connect-error') });

    await input(page).press('End');
    await input(page).type('/');
    assert.equal(await alert.count(), 0);
  });

  it('clears the three storage keys on disconnect', async () => {
    const { page } = await openPage();
    await connect(page, localAddress());
    await expectApplicationView(page, localOrigin());
    await page.evaluate(() => {
      localStorage.setItem('desktopToken', 'tok');
      localStorage.setItem('desktopUserEmail', 'a@b.c');
    });
    await page.getByTitle('Instanz trennen').click();
    await input(page).waitFor();
    assert.equal(await input(page).inputValue(), '');
    for (const key of ['instanceUrl', 'desktopToken', 'desktopUserEmail']) {
      assert.equal(await storage(page, key), null, key);
    }
  });

  it('restores a stored address in its normalised form at start', async () => {
    const { page } = await openPage();
    await input(page).waitFor();
    await page.evaluate((address) => localStorage.setItem('instanceUrl', address), `LOCALHOST:${erp.httpPort}/`);
    await page.reload();
    await expectApplicationView(page, localOrigin());
  });

  const booting = { ready: false, instanceUrl: '', managedByApp: true, message: 'Lokales ERP wird gestartet…', error: null };

  it('shows the boot view while the app boots its local ERP', async () => {
    const { page } = await openPage({
      host: { get_erp_boot_status: booting, 'plugin:window|minimize': null },
    });
    const boot = page.getByTestId('boot-screen');
    await boot.getByRole('heading', { name: 'Lokales ERP wird gestartet…' }).waitFor();
    await page.getByTestId('boot-spinner').waitFor();
    assert.equal(await boot.getByText('Manuell starten').count(), 0);
    await page.screenshot({ path: screenshotPath('app-boot') });

    // The window commands load their module on first use, so the call lands a moment after the click.
    await page.getByRole('button', { name: 'Minimieren' }).click();
    await page.waitForFunction(() => window.__fakeHostCalls.some((c) => c.cmd === 'plugin:window|minimize'));
    const calls = await fakeHostCalls(page);
    assert.deepEqual(calls.find((c) => c.cmd === 'plugin:window|minimize')?.args, { label: 'main' });
  });

  it('shows the manual-start help when the boot failed', async () => {
    const { page } = await openPage({
      host: { get_erp_boot_status: { ...booting, message: 'Lokales ERP nicht gefunden', error: 'Ordner tesk-erp-v2 fehlt.' } },
    });
    const boot = page.getByTestId('boot-screen');
    await boot.getByText('Ordner tesk-erp-v2 fehlt.').waitFor();
    await boot.getByText('Manuell starten').waitFor();
    await boot.getByText('App neu starten oder Instanz http://127.0.0.1:3000 eingeben').waitFor();
    assert.equal(await page.getByTestId('boot-spinner').count(), 0);
    await page.screenshot({ path: screenshotPath('app-boot-error') });
  });

  it('inside the desktop program sends the health request in the click\'s own task', async () => {
    const { page } = await openPage({
      host: { get_erp_boot_status: { ...booting, ready: true, managedByApp: false, message: 'Thin client' } },
    });
    await input(page).fill(localAddress());
    const sent = await page.evaluate(async () => {
      document.querySelector('button.login-form-submit').click();
      // Promise jobs only: whatever waits for a task (a module to load, a timer) has not run.
      for (let i = 0; i < 100; i += 1) await Promise.resolve();
      return window.__fakeHostCalls
        .filter((c) => c.cmd === 'plugin:http|fetch')
        .map((c) => `${c.args.clientConfig.method} ${c.args.clientConfig.url}`);
    });
    assert.deepEqual(sent, [`GET ${localOrigin()}/api/health`]);
    // The plugin does not know the command here: the page's own fetch connects.
    await expectApplicationView(page, localOrigin());
  });

  it('inside the desktop program falls back to the page fetch when the HTTP plugin refuses', async () => {
    const { page } = await openPage({
      host: {
        get_erp_boot_status: { ...booting, ready: true, managedByApp: false, message: 'Thin client' },
        'plugin:http|fetch': { reject: 'url not allowed on the configured scope' },
        setup_package_version: '1.1.0',
        setup_check_update: { current: '1.1.0', available: '1.3.0', updateAvailable: true, source: 'remote' },
      },
    });
    await connect(page, localAddress());
    await expectApplicationView(page, localOrigin());
    await page.getByText('Neue Desktop-Version 1.3.0 verfügbar (aktuell 1.1.0).').waitFor();
    const calls = await fakeHostCalls(page);
    assert.ok(calls.filter((c) => c.cmd === 'plugin:http|fetch').length >= 2);
    assert.ok(calls.some((c) => c.cmd === 'plugin:event|listen' && c.args.event === 'erp-boot'));

    await emitHostEvent(page, 'erp-boot', booting);
    await page.getByTestId('boot-screen').waitFor();
    await emitHostEvent(page, 'erp-boot', { ...booting, managedByApp: false });
    await expectApplicationView(page, localOrigin());
  });
});
