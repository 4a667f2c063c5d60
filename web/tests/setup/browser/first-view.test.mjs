import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { FakeHost, bootState, currentView, installedAt, startSuite, waitForView } from './harness.mjs';

const update = (updateAvailable) => ({ current: '1.0.0', available: '1.2.0', updateAvailable, source: 'remote' });

describe('setup page: first view', () => {
  let suite;
  before(async () => {
    suite = await startSuite();
  });
  after(() => suite.close());

  const cases = [
    ['nothing installed', bootState(), 'welcome', 'Calvex Desktop Setup'],
    ['nothing installed, --uninstall', bootState({ uninstall: true }), 'welcome', 'Calvex Desktop Setup'],
    [
      'installed, update due',
      bootState({ installed: installedAt('C:\\Program Files\\Calvex'), update: update(true) }),
      'update',
      'Calvex Desktop Wartung',
    ],
    [
      'installed, update due, --maintain',
      bootState({ installed: installedAt('C:\\Program Files\\Calvex'), update: update(true), maintain: true }),
      'maintain',
      'Calvex Desktop Wartung',
    ],
    [
      'installed, no update',
      bootState({ installed: installedAt('C:\\Program Files\\Calvex'), update: update(false) }),
      'maintain',
      'Calvex Desktop Wartung',
    ],
    [
      'installed, both switches',
      bootState({ installed: installedAt('D:\\Apps\\Calvex'), uninstall: true, maintain: true, update: update(true) }),
      'uninstall-confirm',
      'Calvex Desktop deinstallieren',
    ],
  ];

  for (const [name, state, view, title] of cases) {
    it(`${name} -> ${view}`, async () => {
      const host = new FakeHost().reply('setup_boot_state', state);
      const { page, problems } = await suite.open(host);
      await waitForView(page, view);
      assert.equal(await page.locator('header span').textContent(), title);
      assert.deepEqual(host.callsOf('setup_boot_state'), [{ cmd: 'setup_boot_state', args: {} }]);
      // The start's data come inside the boot state; the page asks for nothing else.
      assert.deepEqual(
        host.calls.map((c) => c.cmd),
        ['setup_boot_state'],
      );
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  it('shows the versions and folder it was given', async () => {
    const installed = { ...installedAt('D:\\Apps\\Calvex', '1.0.0') };
    const host = new FakeHost().reply('setup_boot_state', bootState({ installed, update: update(true) }));
    const { page } = await suite.open(host);
    await waitForView(page, 'update');
    assert.equal(await page.locator('main > p').first().textContent(), 'Installiert: v1.0.0 · Neu: v1.2.0');
    await page.getByRole('button', { name: 'Andere Optionen' }).click();
    await waitForView(page, 'maintain');
    assert.equal(await page.locator('main > p').first().textContent(), 'Version 1.0.0 · D:\\Apps\\Calvex');
    await page.getByRole('button', { name: /Deinstallieren/ }).click();
    await waitForView(page, 'uninstall-confirm');
    assert.ok(await page.getByText('Ordner „D:\\Apps\\Calvex“ wird gelöscht.').isVisible());
    await page.getByRole('button', { name: 'Abbrechen' }).click();
    await waitForView(page, 'maintain');
    await page.close();
  });

  it('names the package version when the installation has none', async () => {
    const installed = { ...installedAt('D:\\Apps\\Calvex'), version: '' };
    const host = new FakeHost().reply('setup_boot_state', bootState({ installed }));
    const { page } = await suite.open(host);
    await waitForView(page, 'maintain');
    assert.equal(await page.locator('main > p').first().textContent(), 'Version 1.1.0 · D:\\Apps\\Calvex');
    await page.close();
  });

  const fallbacks = [
    ['the call is rejected', (host) => host.reject('setup_boot_state', 'state not managed')],
    ['the answer lacks a field', (host) => host.reply('setup_boot_state', { ...bootState(), cli: null })],
  ];
  for (const [name, script] of fallbacks) {
    it(`offers a fresh install in C:\\Program Files\\Calvex when ${name}`, async () => {
      const host = new FakeHost();
      script(host);
      const { page } = await suite.open(host);
      await waitForView(page, 'welcome');
      await page.getByRole('button', { name: 'Weiter' }).click();
      await waitForView(page, 'options');
      assert.equal(await page.locator('#setup-install-dir').inputValue(), 'C:\\Program Files\\Calvex');
      assert.equal(await page.getByRole('alert').count(), 0);
      assert.equal(await currentView(page), 'options');
      await page.close();
    });
  }

  it('starts in the default folder it was given, while the hint names C:\\Program Files\\Calvex', async () => {
    const host = new FakeHost().reply('setup_boot_state', { ...bootState(), defaultInstallDir: 'D:\\Programme\\Calvex' });
    const { page } = await suite.open(host);
    await waitForView(page, 'welcome');
    await page.getByRole('button', { name: 'Weiter' }).click();
    assert.equal(await page.locator('#setup-install-dir').inputValue(), 'D:\\Programme\\Calvex');
    assert.match(
      await page.getByText(/^Standard:/).textContent(),
      /^Standard: C:\\Program Files\\Calvex · Unter Program Files erscheint ggf\. eine Windows-Sicherheitsabfrage \(UAC\)\.$/,
    );
    await page.close();
  });
});
