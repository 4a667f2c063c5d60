// Pictures of every view at the setup window's size, for a person to look at
// (written to $CALVEX_SCREENSHOT_DIR/setup, or web/test-results/setup).
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  FakeHost,
  WINDOW,
  bootState,
  installedAt,
  screenshot,
  startSuite,
  waitFor,
  waitForProgress,
  waitForView,
} from './harness.mjs';

const INSTALLED = installedAt('C:\\Program Files\\Calvex', '1.0.0');
const UPDATE = { current: '1.0.0', available: '1.2.0', updateAvailable: true, source: 'remote' };

describe('setup page: screenshots at 680 × 540', () => {
  let suite;
  before(async () => {
    suite = await startSuite();
  });
  after(() => suite.close());

  it('boot, welcome, options, progress, done', async () => {
    const host = new FakeHost()
      .reply('setup_detect_install', INSTALLED)
      .reply('plugin:dialog|open', 'D:\\Tools\\');
    const start = host.hold('setup_boot_state');
    const install = host.hold('setup_install');
    const { page, problems } = await suite.open(host, { clock: true });
    assert.deepEqual(page.viewportSize(), WINDOW);
    await waitForView(page, 'boot');
    await screenshot(page, 'boot');

    start.resolve(bootState());
    await waitForView(page, 'welcome');
    await screenshot(page, 'welcome');
    await page.getByRole('button', { name: 'Weiter' }).click();
    await waitForView(page, 'options');
    await page.getByTitle('Ordner wählen').click();
    await waitFor(async () => (await page.locator('#setup-install-dir').inputValue()) === 'D:\\Tools\\Calvex', 'folder');
    await screenshot(page, 'options');

    await page.clock.pauseAt(600_000);
    await page.getByRole('button', { name: 'Installieren' }).click();
    await page.clock.runFor(900);
    await waitForProgress(page, '48% Richte App-Umgebung ein…');
    await new Promise((done) => setTimeout(done, 400)); // let the bar's width transition end
    await screenshot(page, 'progress');

    install.resolve({ exePath: 'D:\\Tools\\Calvex\\Calvex Desktop.exe', installDir: 'D:\\Tools\\Calvex' });
    await page.clock.resume();
    await waitForView(page, 'done');
    await screenshot(page, 'done');
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('update, maintain, uninstall-confirm, uninstall-progress, uninstall-done', async () => {
    const host = new FakeHost()
      .reply('setup_boot_state', bootState({ installed: INSTALLED, update: UPDATE }))
      .reject('setup_install', 'Das Installationsskript wurde mit Code 1 beendet.');
    const uninstall = host.hold('setup_uninstall');
    const { page, problems } = await suite.open(host, { clock: true });
    await waitForView(page, 'update');
    await screenshot(page, 'update');
    await page.getByRole('button', { name: 'Andere Optionen' }).click();
    await waitForView(page, 'maintain');
    await screenshot(page, 'maintain');

    await page.getByRole('button', { name: /^Reparieren/ }).click();
    await waitForView(page, 'update');
    await screenshot(page, 'update-error');

    await page.getByRole('button', { name: 'Andere Optionen' }).click();
    await page.getByRole('button', { name: /^Deinstallieren/ }).click();
    await waitForView(page, 'uninstall-confirm');
    await screenshot(page, 'uninstall-confirm');

    await page.clock.pauseAt(600_000);
    await page.getByRole('button', { name: 'Deinstallieren' }).click();
    await page.clock.runFor(450);
    await waitForProgress(page, '28% Entferne Verknüpfungen…');
    await new Promise((done) => setTimeout(done, 400));
    await screenshot(page, 'uninstall-progress');

    uninstall.resolve(null);
    await page.clock.resume();
    await waitForView(page, 'uninstall-done');
    await screenshot(page, 'uninstall-done');
    assert.deepEqual(problems, []);
    await page.close();
  });
});
