// The web view's own data in the real program: everything the engine writes
// during a run lands in one folder that no page can read through the
// file-system plugin, and a profile of the earlier layout (the engine's files
// straight in the application's data and cache folders) keeps its stored
// instance address and its cookie when the program starts on it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { FakeInstance } from './harness/fake_instance.mjs';
import { launch, programs, removeProfile, sleep, startDisplay, tempDir, waitFor } from './harness/program.mjs';
import { click, type, waitForText } from './harness/ui.mjs';

const env = { CALVEX_LOCAL_ERP: undefined, WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
const identifier = 'app.calvex.desktop';

let display;
let instance;
before(async () => {
  display = await startDisplay();
  instance = await new FakeInstance({ cookieMaxAge: 86400 }).start();
});
after(async () => {
  await instance?.close();
  await display?.stop();
});

const folders = (profile) => ({
  data: path.join(profile, 'data', identifier),
  cache: path.join(profile, 'cache', identifier),
  config: path.join(profile, 'config', identifier),
});
const webviewFolder = (profile) => path.join(folders(profile).data, 'EBWebView');

// Every file and folder below `root`, the root included.
function everything(root) {
  if (!fs.existsSync(root)) return [];
  const found = [{ path: root, folder: true }];
  for (const entry of fs.readdirSync(root, { recursive: true, withFileTypes: true })) {
    found.push({ path: path.join(entry.parentPath ?? entry.path, entry.name), folder: entry.isDirectory() });
  }
  return found;
}


// Connects the page to the fake instance; its frame then gets the cookie.
async function connect(app) {
  const issued = instance.sessions.length;
  await waitForText(app.session, 'label[for="instance-domain"]', 'Instanz-Domain', 'the connect form');
  await type(app.session, '#instance-domain', `localhost:${instance.port}`);
  await click(app.session, 'button.login-form-submit');
  await waitForText(app.session, '[data-testid="tenant-name"]', 'Muster GmbH', 'the title bar');
  await waitFor(() => instance.sessions.length > issued, { what: 'the frame to get its cookie' });
}

async function quit(app) {
  await app.session.closeWindow().catch(() => undefined);
  await app.waitForExit();
  await app.stop();
}

describe('the web view writes only into its own folder', () => {
  const profile = tempDir('calvex-profile-');
  let app;
  before(async () => {
    app = await launch({ program: programs.desktop, display, profile, env });
    await app.ready();
    await connect(app);
    await sleep(1000); // the engine writes its stores a moment later
  });
  after(async () => {
    await app?.stop();
    removeProfile(profile);
  });

  test('nothing of the engine lies outside the folder', () => {
    const web = webviewFolder(profile);
    assert.ok(fs.existsSync(path.join(web, 'data', 'cookies.sqlite')), 'the cookie store is in the folder');
    assert.ok(fs.existsSync(path.join(web, 'data', 'localstorage')), 'the local storage is in the folder');
    const elsewhere = Object.values(folders(profile))
      .flatMap(everything)
      .map((entry) => entry.path)
      .filter((p) => p !== folders(profile).data && !(p === web || p.startsWith(web + path.sep)));
    assert.deepEqual(elsewhere, []);
  });

  test('every file and folder the engine wrote is refused through the file-system plugin', async () => {
    const written = everything(webviewFolder(profile));
    assert.ok(written.length > 5, `the engine wrote its stores (${written.length} entries)`);
    for (const entry of written) {
      const forbidden = { err: `forbidden path: ${entry.path}` };
      const commands = entry.folder
        ? ['plugin:fs|read_dir', 'plugin:fs|exists']
        : ['plugin:fs|read_file', 'plugin:fs|read_text_file', 'plugin:fs|read_text_file_lines', 'plugin:fs|exists'];
      for (const command of commands) {
        assert.deepEqual(await app.session.invoke(command, { path: entry.path }), forbidden, `${command} ${entry.path}`);
      }
    }
    // The application folders themselves stay readable.
    const listing = await app.session.invoke('plugin:fs|read_dir', { path: folders(profile).data });
    assert.deepEqual(listing.ok?.map((e) => e.name), ['EBWebView']);
  });
});

describe('a profile of the earlier layout', () => {
  const profile = tempDir('calvex-profile-');
  const origin = () => `http://127.0.0.1:${instance.port}`;
  let app;
  after(async () => {
    await app?.stop();
    removeProfile(profile);
  });

  test('keeps the stored instance address and the cookie', async () => {
    const issued = instance.sessions.length;
    app = await launch({ program: programs.desktop, display, profile, env });
    await app.ready();
    await connect(app);
    assert.equal(await app.session.execute(`return localStorage.getItem('instanceUrl');`), origin());
    const cookie = instance.sessions.at(-1);
    await quit(app);
    app = undefined;

    // Lay the engine's files out as the earlier layout had them: its data
    // folder was the application's data folder, its cache folder the
    // application's cache folder.
    const { data, cache } = folders(profile);
    const web = webviewFolder(profile);
    fs.mkdirSync(cache, { recursive: true });
    for (const [from, to] of [[path.join(web, 'data'), data], [path.join(web, 'cache'), cache]]) {
      for (const name of fs.readdirSync(from)) fs.renameSync(path.join(from, name), path.join(to, name));
    }
    fs.rmSync(web, { recursive: true });
    assert.ok(fs.existsSync(path.join(data, 'cookies.sqlite')));
    assert.ok(fs.existsSync(path.join(data, 'localstorage')));

    const seen = instance.requestsTo('/').length;
    app = await launch({ program: programs.desktop, display, profile, env });
    await app.ready();
    await waitForText(app.session, '[data-testid="title-host"]', `127.0.0.1:${instance.port}`, 'the stored instance');
    assert.equal(await app.session.execute(`return localStorage.getItem('instanceUrl');`), origin());
    await waitFor(() => instance.requestsTo('/').length > seen, { what: 'the frame to load' });
    const [reload] = instance.requestsTo('/').slice(seen);
    assert.match(reload.headers.cookie ?? '', new RegExp(`fake_session=${cookie}`), 'the frame sent the kept cookie');
    assert.deepEqual(instance.sessions.slice(issued), [cookie], 'no new session was needed');

    // The earlier places are empty now.
    for (const name of ['cookies.sqlite', 'localstorage']) assert.ok(!fs.existsSync(path.join(data, name)), name);
    for (const name of ['hsts-storage.sqlite', 'WebKitCache']) assert.ok(!fs.existsSync(path.join(cache, name)), name);
    assert.ok(fs.existsSync(path.join(web, 'data', 'cookies.sqlite')));
  });
});
