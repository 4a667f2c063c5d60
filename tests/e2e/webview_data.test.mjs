// The web view's own data in the real program: everything the engine writes
// during a run lands in one folder that no page can read through the
// file-system plugin, and a profile of the earlier layout (the engine's files
// straight in the application's data and cache folders) keeps its stored
// instance address and its cookie when the program starts on it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { connect } from './harness/connect_form.mjs';
import { FakeInstance } from './harness/fake_instance.mjs';
import { freshMark, leftAfter } from './harness/leftovers.mjs';
import { launch, programs, removeProfile, startDisplay, tempDir, waitFor } from './harness/program.mjs';
import { waitForText } from './harness/ui.mjs';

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
async function connectToInstance(app) {
  const issued = instance.sessions.length;
  await connect(app.session, `localhost:${instance.port}`);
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
    await connectToInstance(app);
    // The engine writes its stores a moment after the page used them.
    const data = path.join(webviewFolder(profile), 'data');
    await waitFor(() => ['cookies.sqlite', 'localstorage'].every((name) => fs.existsSync(path.join(data, name))), {
      what: 'the engine to write its stores',
    });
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
    await connectToInstance(app);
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

// The earlier layout's cache on another file system (tmpfs) than the data: the
// move copies it, and the program is killed while it does. The next start
// must bring over every entry, never take the half copy for the whole.
describe('the move across file systems, killed mid-copy', () => {
  const shm = fs.existsSync('/dev/shm') ? fs.mkdtempSync('/dev/shm/calvex-e2e-') : null;
  const profile = tempDir('calvex-profile-');
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'calvex-run-'));
  const mark = freshMark('webview-move');
  after(async () => {
    await leftAfter('CALVEX_E2E_LAUNCH', mark);
    if (shm) fs.rmSync(shm, { recursive: true, force: true });
    fs.rmSync(runtime, { recursive: true, force: true });
    removeProfile(profile);
  });

  test('finishes at the next start with every entry', { skip: !shm && 'no tmpfs at /dev/shm' }, async () => {
    const records = (root) => path.join(root, 'WebKitCache', 'Version 17', 'Records');
    const earlier = path.join(shm, identifier);
    const files = 8000;
    for (let i = 0; i < files; i++) {
      const dir = path.join(records(earlier), String(i % 80));
      if (i < 80) fs.mkdirSync(dir, { recursive: true });
      fs.writeFileSync(path.join(dir, String(i)), `record ${i}`);
    }
    fs.mkdirSync(folders(profile).data, { recursive: true });
    fs.writeFileSync(path.join(folders(profile).data, 'cookies.sqlite'), 'cookies');
    const childEnv = {
      ...process.env,
      CALVEX_E2E_LAUNCH: mark,
      DISPLAY: display.display,
      XDG_DATA_HOME: path.join(profile, 'data'),
      XDG_CACHE_HOME: shm,
      XDG_CONFIG_HOME: path.join(profile, 'config'),
      XDG_RUNTIME_DIR: runtime,
      NO_AT_BRIDGE: '1',
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    };
    delete childEnv.CALVEX_LOCAL_ERP;
    const start = () => spawn(programs.desktop, [], { env: childEnv, stdio: 'ignore' });
    const ended = (child) => new Promise((resolve) => (child.exitCode !== null || child.signalCode ? resolve() : child.once('exit', resolve)));
    const web = webviewFolder(profile);
    const partial = path.join(web, 'moving', 'cache', 'WebKitCache.partial');

    const first = start();
    await waitFor(() => fs.existsSync(partial) || fs.existsSync(path.join(web, 'data')), {
      interval: 1,
      what: 'the copy to begin',
    });
    first.kill('SIGKILL');
    await ended(first);
    assert.ok(fs.existsSync(partial) && !fs.existsSync(path.join(web, 'data')), 'the program was killed mid-copy');
    assert.equal(fs.readdirSync(path.join(web, 'moving', 'cache')).includes('WebKitCache'), false,
      'no half copy carries the name of the entry');

    const second = start();
    await waitFor(() => fs.existsSync(path.join(web, 'data')), { what: 'the move to finish' });
    second.kill('SIGTERM');
    await ended(second);
    const missing = [];
    for (let i = 0; i < files; i++) {
      const file = path.join(records(path.join(web, 'cache')), String(i % 80), String(i));
      if (!fs.existsSync(file) || fs.readFileSync(file, 'utf8') !== `record ${i}`) missing.push(i);
    }
    assert.deepEqual(missing, []);
    assert.equal(fs.readFileSync(path.join(web, 'data', 'cookies.sqlite'), 'utf8'), 'cookies');
    assert.ok(!fs.existsSync(path.join(earlier, 'WebKitCache')), 'the original went once the copy was in place');
    assert.ok(!fs.existsSync(path.join(web, 'moving')));
  });
});
