import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchChromium, openContext, screenshotPath, watchPage } from './support/chromium.mjs';
import { startDistServer } from './support/distServer.mjs';
import { FakeErp } from './support/fakeErp.mjs';

const HEIGHT = 900;
const box = (locator) => locator.boundingBox();

// The window widths on either side of the two breakpoints (640 px and 1024 px).
describe('application page at window widths', () => {
  let dist;
  let erp;
  let browser;
  let context;
  let page;
  let problems;

  before(async () => {
    erp = await new FakeErp().start();
    dist = await startDistServer();
    browser = await launchChromium();
    context = await openContext(browser, { viewport: { width: 1440, height: HEIGHT } });
    page = await context.newPage();
    problems = watchPage(page);
    await page.goto(`${dist.origin}/`);
  });

  after(async () => {
    await context?.close();
    await browser?.close();
    await dist?.close();
    await erp?.close();
    assert.deepEqual(problems, [], 'the page reported refused content or script errors');
  });

  const cases = [
    // width, feature lines, panel footer, panel beside the form
    [639, false, false, false],
    [640, true, false, false],
    [1023, true, false, false],
    [1024, true, true, true],
  ];
  for (const [width, features, footer, beside] of cases) {
    it(`connect view at ${width} px`, async () => {
      await page.setViewportSize({ width, height: HEIGHT });
      const form = page.getByTestId('connect-card');
      await form.waitFor();
      assert.equal(await page.getByTestId('feature-lines').isVisible(), features);
      assert.equal(await page.getByText(/^\d{4} Calvex·.+ Desktop$/).isVisible(), footer);
      const panel = await box(page.getByRole('heading', { name: 'Calvex als installierbare App' }));
      const card = await box(form);
      if (beside) assert.ok(panel.x + panel.width <= card.x, 'the panel stands left of the form');
      else assert.ok(panel.y + panel.height <= card.y, 'the panel stands above the form');
      await page.screenshot({ path: screenshotPath(`app-connect-${width}`) });
    });
  }

  for (const [width, word] of [
    [639, false],
    [640, true],
  ]) {
    it(`application view at ${width} px: "Trennen" ${word ? 'with' : 'without'} its word`, async () => {
      await page.evaluate((origin) => localStorage.setItem('instanceUrl', origin), `http://127.0.0.1:${erp.httpPort}`);
      await page.setViewportSize({ width, height: HEIGHT });
      await page.reload();
      const disconnect = page.getByTitle('Instanz trennen');
      await disconnect.waitFor();
      assert.equal(await disconnect.getByText('Trennen').isVisible(), word);
      assert.ok(await disconnect.locator('svg').isVisible());
      await page.getByTestId('status-connection').getByText('Verbunden').waitFor();
      await page.screenshot({ path: screenshotPath(`app-shell-${width}`) });
    });
  }
});
