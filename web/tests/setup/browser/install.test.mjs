import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  FakeHost,
  advanceUntil,
  bootState,
  currentView,
  installedAt,
  progressShown,
  startSuite,
  waitFor,
  waitForProgress,
  waitForView,
} from './harness.mjs';

const heading = (page) => page.locator('main h1').textContent();
const folderField = (page) => page.locator('#setup-install-dir').inputValue();

describe('setup page: fresh install', () => {
  let suite;
  before(async () => {
    suite = await startSuite();
  });
  after(() => suite.close());

  it('picks a folder, shows the progress over time, finishes and starts the program', async () => {
    const host = new FakeHost()
      .reply('setup_boot_state', bootState())
      .replySequence('plugin:dialog|open', ['D:\\Tools\\', 'D:\\Tools\\CALVEX', 'E:\\', null, ['F:\\Apps']])
      .reply('setup_detect_install', installedAt('E:\\Calvex', '1.1.0'))
      .reply('setup_launch', null);
    const install = host.hold('setup_install');
    const { page, problems } = await suite.open(host, { clock: true });

    await waitForView(page, 'welcome');
    await page.getByRole('button', { name: 'Weiter' }).click();
    await waitForView(page, 'options');
    assert.equal(await folderField(page), 'C:\\Program Files\\Calvex');

    // Each pick ends in the product folder; cancelling, or a list, changes nothing.
    for (const [count, expected] of [
      [1, 'D:\\Tools\\Calvex'],
      [2, 'D:\\Tools\\CALVEX'],
      [3, 'E:\\Calvex'],
      [4, 'E:\\Calvex'],
      [5, 'E:\\Calvex'],
    ]) {
      await page.getByTitle('Ordner wählen').click();
      await host.waitForCalls('plugin:dialog|open', count);
      await waitFor(async () => (await folderField(page)) === expected || (await folderField(page)), expected);
    }
    assert.deepEqual(
      host.callsOf('plugin:dialog|open').map((c) => c.args),
      ['C:\\Program Files\\Calvex', 'D:\\Tools\\Calvex', 'D:\\Tools\\CALVEX', 'E:\\Calvex', 'E:\\Calvex'].map((defaultPath) => ({
        options: { directory: true, multiple: false, title: 'Installationsordner wählen', defaultPath },
      })),
    );

    await page.getByText('Desktop-Verknüpfung erstellen').click();
    assert.equal(await page.getByRole('checkbox', { name: 'Desktop-Verknüpfung erstellen' }).isChecked(), false);

    // From here on the page's timers only move when the test moves them.
    await page.clock.pauseAt(600_000);
    await page.getByRole('button', { name: 'Installieren' }).click();
    await waitForView(page, 'progress');
    assert.equal(await heading(page), 'Calvex wird installiert…');
    assert.equal(await page.getByRole('button', { name: 'Abbrechen' }).isDisabled(), true);
    const [call] = await host.waitForCalls('setup_install');
    assert.deepEqual(call.args, { desktopShortcut: false, startMenu: true, installDir: 'E:\\Calvex' });

    await waitForProgress(page, '12% Prüfe Installationspfad…');
    for (const expected of [
      '28% Kopiere Anwendungsdateien…',
      '48% Richte App-Umgebung ein…',
      '68% Erstelle Verknüpfungen…',
      '86% Registriere Desktop-App…',
      '86% Registriere Desktop-App… bitte warten…',
    ]) {
      await page.clock.runFor(450);
      await waitForProgress(page, expected);
    }
    // However long the host works, the bar waits at 86 %.
    await page.clock.runFor(5000);
    assert.equal(await progressShown(page), '86% Registriere Desktop-App… bitte warten…');
    assert.equal(await page.getByRole('progressbar').getAttribute('aria-valuenow'), '86');

    install.resolve({ exePath: 'E:\\Calvex\\Calvex Desktop.exe', installDir: 'E:\\Calvex' });
    await advanceUntil(page, async () => (await progressShown(page)) === '100% Fertig.', '100 %', { maxMs: 1000 });
    await host.waitForCalls('setup_detect_install');
    const shownFor = await advanceUntil(page, async () => (await currentView(page)) === 'done', 'done view');
    assert.ok(shownFor >= 250, `100 % shown for ${shownFor} ms only`);

    assert.equal(await heading(page), 'Installation erfolgreich abgeschlossen!');
    assert.equal(await page.getByRole('checkbox', { name: 'Calvex jetzt starten' }).isChecked(), true);
    await page.clock.resume();
    await page.getByRole('button', { name: 'Fertigstellen' }).click();
    await host.waitForCalls('plugin:window|close');
    assert.deepEqual(
      host.calls.slice(-2),
      [
        { cmd: 'setup_launch', args: { exePath: 'E:\\Calvex\\Calvex Desktop.exe' } },
        { cmd: 'plugin:window|close', args: { label: 'main' } },
      ],
    );
    assert.deepEqual(problems, []);
    await page.close();
  });

  it('shows a quick failure no earlier than 450 ms after the click, in the options view', async () => {
    const text = 'Installation fehlgeschlagen: Zugriff verweigert (Code 5).';
    const host = new FakeHost().reply('setup_boot_state', bootState()).reject('setup_install', text);
    const { page } = await suite.open(host, { clock: true });
    await waitForView(page, 'welcome');
    await page.getByRole('button', { name: 'Weiter' }).click();
    await waitForView(page, 'options');
    await page.clock.pauseAt(600_000);
    await page.getByRole('button', { name: 'Installieren' }).click();
    await host.waitForCalls('setup_install');
    const failedAfter = await advanceUntil(page, async () => (await currentView(page)) === 'options', 'options view');
    assert.ok(failedAfter >= 450, `failure shown after ${failedAfter} ms`);
    assert.equal(await page.getByRole('alert').textContent(), text);
    assert.equal(await page.getByRole('button', { name: 'Installieren' }).isEnabled(), true);

    // Moving between views keeps the text; only a new run clears it.
    await page.clock.resume();
    await page.getByRole('button', { name: 'Zurück' }).click();
    await page.getByRole('button', { name: 'Weiter' }).click();
    assert.equal(await page.getByRole('alert').textContent(), text);
    host.hold('setup_install');
    await page.getByRole('button', { name: 'Installieren' }).click();
    await waitForView(page, 'progress');
    await page.getByRole('button', { name: 'Minimieren' }).click();
    await host.waitForCalls('plugin:window|minimize');
    await page.close();
  });

  it('closes without starting anything when the box is cleared', async () => {
    const host = new FakeHost()
      .reply('setup_boot_state', bootState())
      .reply('setup_install', { exePath: 'C:\\Program Files\\Calvex\\Calvex Desktop.exe', installDir: 'C:\\Program Files\\Calvex' })
      .reject('setup_detect_install', 'Erkennung fehlgeschlagen');
    const { page } = await suite.open(host);
    await waitForView(page, 'welcome');
    await page.getByRole('button', { name: 'Weiter' }).click();
    await page.getByRole('button', { name: 'Installieren' }).click();
    // A failed detection after the install is ignored.
    await waitForView(page, 'done');
    await page.getByText('Calvex jetzt starten').click();
    await page.getByRole('button', { name: 'Fertigstellen' }).click();
    await host.waitForCalls('plugin:window|close');
    assert.deepEqual(host.callsOf('setup_launch'), []);
    await page.close();
  });

  it('closes the window even when the program cannot be started', async () => {
    const host = new FakeHost()
      .reply('setup_boot_state', bootState())
      .reply('setup_install', { exePath: 'C:\\Program Files\\Calvex\\Calvex Desktop.exe', installDir: 'C:\\Program Files\\Calvex' })
      .reply('setup_detect_install', installedAt('C:\\Program Files\\Calvex'))
      .reject('setup_launch', 'Calvex Desktop konnte nicht gestartet werden');
    const { page } = await suite.open(host);
    await waitForView(page, 'welcome');
    await page.getByRole('button', { name: 'Weiter' }).click();
    await page.getByRole('button', { name: 'Installieren' }).click();
    await waitForView(page, 'done');
    await page.getByRole('button', { name: 'Fertigstellen' }).click();
    await host.waitForCalls('plugin:window|close');
    assert.equal(host.callsOf('setup_launch').length, 1);
    await page.close();
  });

  it('shows a failing folder picker in the options view', async () => {
    const host = new FakeHost()
      .reply('setup_boot_state', bootState())
      .reject('plugin:dialog|open', 'Ordnerauswahl nicht verfügbar');
    const { page } = await suite.open(host);
    await waitForView(page, 'welcome');
    await page.getByRole('button', { name: 'Weiter' }).click();
    await page.getByTitle('Ordner wählen').click();
    await waitFor(async () => (await page.getByRole('alert').count()) === 1, 'error box');
    assert.equal(await page.getByRole('alert').textContent(), 'Ordnerauswahl nicht verfügbar');
    assert.equal(await folderField(page), 'C:\\Program Files\\Calvex');
    await page.close();
  });
});
