// The application page under the program's own bridge script (src/shell/ipc/bridge.js),
// with the ipc:// endpoint answered inside the page since Chromium has no such
// scheme: command wire format, event ids and the title bar's drag region.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { launchChromium, openPage, watchPage } from './support/chromium.mjs';
import { startDistServer } from './support/distServer.mjs';
import { FakeErp } from './support/fakeErp.mjs';

const BRIDGE_JS = join(resolve(fileURLToPath(import.meta.url), '../../../..'), 'src', 'shell', 'ipc', 'bridge.js');
const EVENT_ID = 41;

// Runs in the page before its scripts: a host stand-in behind fetch('ipc://localhost/...').
function ipcEndpoint({ eventId, bootStatus }) {
  const pageFetch = window.fetch.bind(window);
  window.__ipcCalls = [];
  const answer = (cmd) => {
    switch (cmd) {
      case 'get_erp_boot_status':
        return [200, bootStatus];
      case 'plugin:event|listen':
        return [200, eventId];
      case 'plugin:http|fetch':
        return [403, 'url not allowed on the configured scope'];
      case 'setup_package_version':
        return [200, '1.1.0'];
      case 'setup_check_update':
        return [200, { current: '1.1.0', available: '1.1.0', updateAvailable: false, source: 'package' }];
      default:
        return [200, null];
    }
  };
  window.fetch = async (input, init) => {
    const url = String(input);
    if (!url.startsWith('ipc://localhost/')) return pageFetch(input, init);
    const cmd = decodeURIComponent(url.slice('ipc://localhost/'.length));
    window.__ipcCalls.push({ cmd, args: JSON.parse(init.body) });
    const [status, body] = answer(cmd);
    return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
  };
}

describe('application page with the host bridge script', () => {
  let dist;
  let erp;
  let browser;
  let page;
  let problems;

  before(async () => {
    erp = await new FakeErp().start();
    dist = await startDistServer();
    browser = await launchChromium();
    page = await openPage(browser, { viewport: { width: 1440, height: 900 } });
    problems = watchPage(page);
    const status = { ready: true, instanceUrl: '', managedByApp: false, message: 'Calvex Desktop — thin client.', error: null };
    await page.addInitScript(ipcEndpoint, { eventId: EVENT_ID, bootStatus: status });
    await page.addInitScript(`(${readFileSync(BRIDGE_JS, 'utf8')})({ windowLabel: 'main', webviewLabel: 'main' });`);
    await page.goto(`${dist.origin}/`);
  });

  after(async () => {
    await browser?.close();
    await dist?.close();
    await erp?.close();
    assert.deepEqual(problems, []);
  });

  const calls = (cmd) => page.evaluate((c) => window.__ipcCalls.filter((call) => call.cmd === c), cmd);
  const dragCount = async () => (await calls('plugin:window|start_dragging')).length;
  async function pressOn(locator) {
    const box = await locator.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.up();
  }

  it('asks for the boot status and subscribes to erp-boot', async () => {
    await page.locator('#instance-domain').waitFor();
    assert.deepEqual(await calls('get_erp_boot_status'), [{ cmd: 'get_erp_boot_status', args: {} }]);
    const [listen] = await calls('plugin:event|listen');
    assert.deepEqual(listen.args, { event: 'erp-boot', target: { kind: 'Any' }, handler: 1 });
  });

  it('drags the window from the product mark of the connect view', async () => {
    await pressOn(page.getByText('Calvex', { exact: true }).first());
    assert.equal(await dragCount(), 1);
    assert.deepEqual((await calls('plugin:window|start_dragging'))[0].args, { label: 'main' });
  });

  it('connects through the page fetch after the HTTP plugin refused', async () => {
    await page.locator('#instance-domain').fill(`localhost:${erp.httpPort}`);
    await page.getByRole('button', { name: 'Verbinden' }).click();
    await page.getByTestId('status-connection').getByText('Verbunden').waitFor();
    const [first] = await calls('plugin:http|fetch');
    assert.deepEqual(first.args.clientConfig, {
      method: 'GET',
      url: `http://127.0.0.1:${erp.httpPort}/api/health`,
      headers: [
        ['accept', 'application/json'],
        ['user-agent', 'Calvex-Desktop/1.0'],
        ['x-calvex-client', 'DESKTOP'],
      ],
      data: null,
    });
    assert.ok(erp.requestsTo('/api/health').length >= 1);
  });

  it('drags from the tenant name but never from a button', async () => {
    const before = await dragCount();
    await pressOn(page.getByTestId('tenant-name'));
    await pressOn(page.getByTestId('title-host'));
    assert.equal(await dragCount(), before + 2);

    await pressOn(page.getByRole('button', { name: 'Neu laden' }));
    await pressOn(page.getByRole('button', { name: 'Maximieren' }));
    await pressOn(page.getByTitle('Nach Updates suchen'));
    assert.equal(await dragCount(), before + 2);
    assert.deepEqual((await calls('plugin:window|toggle_maximize')).map((c) => c.args), [{ label: 'main' }]);
  });

  it('follows erp-boot events delivered by event id', async () => {
    const deliver = (payload) =>
      page.evaluate(
        ([id, p]) => window.__CALVEX_INTERNALS__.deliverEvent({ event: 'erp-boot', id, payload: p }),
        [EVENT_ID, payload],
      );
    await deliver({ ready: false, instance_url: '', managed_by_app: true, message: 'ERP startet…', error: null });
    await page.getByTestId('boot-screen').getByText('ERP startet…').waitFor();
    await deliver({ ready: true, instanceUrl: 'http://127.0.0.1:3000', managedByApp: true, message: 'ERP bereit.', error: null });
    await page.getByTestId('status-connection').getByText('Verbunden').waitFor();
  });
});
