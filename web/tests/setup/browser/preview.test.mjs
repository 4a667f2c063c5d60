import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { screenshot, startSuite, waitFor, waitForView } from './harness.mjs';

// The page opened in a plain browser: no desktop program behind it.
const NO_HOST = { attach: async () => undefined };
const NO_HOST_TEXT = 'Browser-Vorschau — diese Aktion ist nur in der Desktop-App verfügbar.';

describe('setup page: browser preview', () => {
  let suite;
  before(async () => {
    suite = await startSuite();
  });
  after(() => suite.close());

  it('offers a fresh install and answers every action in German', async () => {
    const { page, problems } = await suite.open(NO_HOST);
    await waitForView(page, 'welcome');
    await page.getByRole('button', { name: 'Weiter' }).click();
    await waitForView(page, 'options');

    await page.getByTitle('Ordner wählen').click();
    await waitFor(async () => (await page.getByRole('alert').count()) === 1, 'error box');
    assert.equal(await page.getByRole('alert').textContent(), NO_HOST_TEXT);

    await page.getByRole('button', { name: 'Installieren' }).click();
    await waitForView(page, 'progress');
    await waitForView(page, 'options');
    assert.equal(await page.getByRole('alert').textContent(), NO_HOST_TEXT);
    await screenshot(page, 'preview-options');
    assert.deepEqual(problems, []);
    await page.close();
  });
});
