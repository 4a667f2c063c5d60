import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { FakeHost, bootState, installedAt, progressShown, startSuite, waitFor, waitForView } from './harness.mjs';

const INSTALLED = installedAt('D:\\Apps\\Calvex', '1.0.0');
const update = (updateAvailable) => ({ current: '1.0.0', available: '1.2.0', updateAvailable, source: 'remote' });
const heading = (page) => page.locator('main h1').textContent();
const alertText = (page) => page.getByRole('alert').textContent();

describe('setup page: existing installation', () => {
  let suite;
  before(async () => {
    suite = await startSuite();
  });
  after(() => suite.close());

  // A failed run goes back to where an existing installation starts.
  const failures = [
    ['repair, update due', 'Reparieren', true, 'update', 'Calvex wird repariert…'],
    ['reinstall, no update', 'Neu installieren', false, 'maintain', 'Calvex wird neu installiert…'],
  ];
  for (const [name, tile, updateAvailable, back, progressHeading] of failures) {
    it(`a failed ${name} returns to ${back} with the host's text`, async () => {
      const text = 'Das Installationsskript wurde mit Code 1 beendet: Zugriff auf „D:\\Apps\\Calvex“ verweigert.';
      const host = new FakeHost().reply(
        'setup_boot_state',
        bootState({ installed: INSTALLED, maintain: true, update: update(updateAvailable) }),
      );
      const install = host.hold('setup_install');
      const { page } = await suite.open(host);
      await waitForView(page, 'maintain');
      await page.getByRole('button', { name: new RegExp(`^${tile}`) }).click();
      await waitForView(page, 'progress');
      assert.equal(await heading(page), progressHeading);
      const [call] = await host.waitForCalls('setup_install');
      // Only the install flow goes through the options: maintenance runs keep the found folder.
      assert.deepEqual(call.args, { desktopShortcut: true, startMenu: true, installDir: 'D:\\Apps\\Calvex' });
      install.reject(text);
      await waitForView(page, back);
      assert.equal(await alertText(page), text);
      if (back === 'update') await page.getByRole('button', { name: 'Andere Optionen' }).click();
      // The uninstall tile starts afresh, without the old text.
      await page.getByRole('button', { name: /^Deinstallieren/ }).click();
      await waitForView(page, 'uninstall-confirm');
      assert.equal(await page.getByRole('alert').count(), 0);
      await page.close();
    });
  }

  it('updates from the update view and reports it', async () => {
    const host = new FakeHost()
      .reply('setup_boot_state', bootState({ installed: INSTALLED, update: update(true) }))
      .reply('setup_install', { exePath: 'D:\\Apps\\Calvex\\Calvex Desktop.exe', installDir: 'D:\\Apps\\Calvex' })
      .reply('setup_detect_install', installedAt('D:\\Apps\\Calvex', '1.2.0'))
      .reply('setup_launch', null);
    const { page } = await suite.open(host);
    await waitForView(page, 'update');
    await page.getByRole('button', { name: 'Jetzt aktualisieren' }).click();
    await waitForView(page, 'progress');
    assert.equal(await heading(page), 'Calvex wird aktualisiert…');
    assert.match(await progressShown(page), /^\d+% (Prüfe Update…|Kopiere neue Version…)$/);
    await waitForView(page, 'done');
    assert.equal(await heading(page), 'Update erfolgreich!');
    await page.getByRole('button', { name: 'Fertigstellen' }).click();
    await host.waitForCalls('plugin:window|close');
    assert.deepEqual(host.callsOf('setup_launch')[0].args, { exePath: 'D:\\Apps\\Calvex\\Calvex Desktop.exe' });
    await page.close();
  });

  it('a failed uninstall returns to the confirmation with its text; a second try ends the setup', async () => {
    const text = 'Deinstallation fehlgeschlagen: Calvex Desktop läuft noch.';
    const host = new FakeHost().reply('setup_boot_state', bootState({ installed: INSTALLED, uninstall: true }));
    const first = host.hold('setup_uninstall');
    const { page } = await suite.open(host);
    await waitForView(page, 'uninstall-confirm');
    await page.getByRole('button', { name: 'Deinstallieren' }).click();
    await waitForView(page, 'uninstall-progress');
    assert.equal(await heading(page), 'Calvex wird entfernt…');
    assert.equal(await page.locator('header span').textContent(), 'Calvex Desktop deinstallieren');
    await waitFor(async () => (await progressShown(page)).startsWith('68% ') || progressShown(page), '68 %');
    first.reject(text);
    await waitForView(page, 'uninstall-confirm');
    assert.equal(await alertText(page), text);
    assert.deepEqual(host.callsOf('setup_uninstall')[0].args, {});

    host.reply('setup_uninstall', null);
    await page.getByRole('button', { name: 'Deinstallieren' }).click();
    await waitForView(page, 'uninstall-done');
    assert.equal(await heading(page), 'Deinstallation abgeschlossen');
    await page.getByRole('button', { name: 'Fertigstellen' }).click();
    await host.waitForCalls('plugin:window|close');
    assert.deepEqual(host.callsOf('setup_launch'), []);
    await page.close();
  });

  it('title bar: window buttons reach the host, the rest of the bar moves the window', async () => {
    const host = new FakeHost().reply('setup_boot_state', bootState({ installed: INSTALLED }));
    const { page } = await suite.open(host);
    await waitForView(page, 'maintain');
    assert.notEqual(await page.locator('header').getAttribute('data-calvex-drag-region'), null);
    for (const part of [page.locator('header img'), page.locator('header span')]) {
      const box = await part.boundingBox();
      const hit = await page.evaluate(
        ([x, y]) => document.elementFromPoint(x, y)?.tagName,
        [box.x + box.width / 2, box.y + box.height / 2],
      );
      assert.equal(hit, 'HEADER', 'a press on the title part lands on the bar, the drag region');
    }
    assert.equal(await page.getByRole('button', { name: 'Maximieren' }).count(), 0);
    await page.getByRole('button', { name: 'Minimieren' }).click();
    await page.locator('header').getByRole('button', { name: 'Schließen' }).click();
    await host.waitForCalls('plugin:window|close');
    assert.deepEqual(host.calls.slice(1), [
      { cmd: 'plugin:window|minimize', args: { label: 'main' } },
      { cmd: 'plugin:window|close', args: { label: 'main' } },
    ]);
    await page.close();
  });
});
