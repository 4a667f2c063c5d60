// Downloads that a framed page of another origin (the ERP web UI's place)
// starts: each waits for the user's choice in a save dialog, writes nothing
// while it is open, when it is dismissed or when the download breaks off, and
// saves exactly the chosen file under a safe name; a page the user did not
// touch after a dismissed dialog gets no other; and the window closes with a
// save dialog open.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { frameOutside, inFrame, pressInFrame } from './harness/frames.mjs';
import { launch, programs, sleep, startDisplay, tempDir, waitFor } from './harness/program.mjs';
import { downloadHome, saveDialogTitle as dialogTitle, waitUntilReadyForKeys } from './harness/save_dialogs.mjs';
import { servePages } from './harness/servers.mjs';
import { startWindowManager, waitForActiveButton, windowsNamed, x11 } from './harness/ui.mjs';


let display;
let wm;
let outside;
let slow;

// A download that never finishes: the server learns when the program cancels it.
function serveSlowDownloads() {
  const ended = new Set();
  const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://host').searchParams.get('n');
    res.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      'Content-Disposition': `attachment; filename="${name}.bin"`,
    });
    res.write(Buffer.alloc(1024, 1));
    const drip = setInterval(() => res.write(Buffer.alloc(16, 1)), 200);
    res.on('close', () => {
      clearInterval(drip);
      ended.add(name);
    });
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () =>
      resolve({
        url: (name) => `http://127.0.0.1:${server.address().port}/slow.bin?n=${name}`,
        ended: (name) => ended.has(name),
        close: () => {
          server.closeAllConnections();
          return new Promise((done) => server.close(done));
        },
      }),
    ),
  );
}

before(async () => {
  display = await startDisplay();
  wm = await startWindowManager(display);
  const attachment = (name, body) => () => ({
    headers: {
      'Content-Type': 'application/octet-stream',
      'Content-Disposition': `attachment; filename="${name}"`,
    },
    body,
  });
  outside = await servePages({
    '/erp': '<!doctype html><title>ERP</title><p id="erp">ERP web UI</p>' +
      // An export as single-page applications build it: ask the server, make
      // a Blob of the answer, click a detached <a download> for it.
      '<button id="export" style="width:160px;height:40px">Exportieren</button><script>' +
      'document.getElementById("export").onclick = async () => {' +
      '  const rows = await (await fetch("/rows")).text();' +
      '  const a = document.createElement("a");' +
      '  a.href = URL.createObjectURL(new Blob([rows], { type: "text/csv" }));' +
      '  a.download = "Export.csv";' +
      '  a.click();' +
      '};</script>',
    '/rows': () => ({ headers: { 'Content-Type': 'text/plain' }, body: 'Nr;Betrag\n1;2,50\n' }),
    '/run-me.sh': attachment('../../run-me.sh', '#!/bin/sh\necho owned\n'),
    '/profile': attachment('.profile', 'export PATH=/tmp/evil:$PATH\n'),
    '/report.csv': attachment('report.csv', 'a;b\n1;2\n'),
  });
  slow = await serveSlowDownloads();
});
after(async () => {
  await slow?.close();
  await outside?.close();
  await wm?.stop();
  await display?.stop();
});

// Every file below `dir`, as paths relative to it (the session bus keeps its
// own file there).
function filesBelow(dir) {
  return fs
    .readdirSync(dir, { recursive: true })
    .filter((f) => !f.startsWith('.dbus') && fs.statSync(path.join(dir, f)).isFile())
    .sort();
}

const startDownload = `const [href, done] = arguments;
  const a = document.createElement('a');
  a.href = href;
  a.download = '';
  document.body.appendChild(a);
  a.click();
  done(true);`;

describe('downloads started by a framed page of another origin', () => {
  let app;
  let home;
  let frame;
  before(async () => {
    const downloads = downloadHome();
    home = downloads.home;
    app = await launch({
      program: programs.desktop,
      display,
      // The accessibility bridge stays on: the dialog's name field is read through it.
      env: { CALVEX_LOCAL_ERP: undefined, ...downloads.env, NO_AT_BRIDGE: undefined },
    });
    await app.ready();
    frame = await frameOutside(app.session, `${outside.origin}/erp`);
  });
  after(async () => app?.stop());

  const dialogs = () => windowsNamed(display, dialogTitle);
  const waitForDialog = () => waitFor(() => (dialogs().length ? dialogs() : null), { what: 'the save dialog' });
  // The user's key, once the dialog has the keyboard and answers: it takes
  // no input for a moment after it comes into sight or back to the front.
  const answer = async (dialog, key) => {
    x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
    await waitForActiveButton(display, app.busAddress, dialogTitle, 'Save');
    x11(display, 'xdotool', 'key', '--clearmodifiers', key);
  };

  test('write nothing while the dialog is open or after it was cancelled', async () => {
    await inFrame(app.session, frame, startDownload, '/run-me.sh');
    const [dialog] = await waitForDialog();
    // A second download while the dialog is open is refused, not saved on its own.
    await inFrame(app.session, frame, startDownload, '/profile');
    await sleep(1500);
    assert.equal(dialogs().length, 1);
    assert.deepEqual(filesBelow(home), []);

    await answer(dialog, 'Escape');
    await waitFor(() => dialogs().length === 0, { what: 'the dialog to close' });
    await sleep(1000);
    assert.deepEqual(filesBelow(home), []);
  });

  // Real input (XTest), as a user gives it: a press on an element of the framed page.
  const userClicks = (css) => pressInFrame(display, app.session, frame, css);

  async function dismiss(dialog) {
    await answer(dialog, 'Escape');
    await waitFor(() => dialogs().length === 0, { what: 'the dialog to close' });
  }

  // Downloads the page starts at once, each cancelled without a dialog.
  async function pageRetriesInVain(names) {
    for (const name of names) {
      await inFrame(app.session, frame, startDownload, slow.url(name));
      await waitFor(() => slow.ended(name), { what: `download ${name} to be cancelled` });
      assert.equal(dialogs().length, 0, `no dialog for ${name}`);
    }
  }

  test('after a dismissed dialog the page gets no other until the user clicks', async () => {
    await userClicks('#erp'); // whatever the tests before dismissed
    await inFrame(app.session, frame, startDownload, slow.url('first'));
    await dismiss((await waitForDialog())[0]);
    await waitFor(() => slow.ended('first'), { what: 'the dismissed download to end' });
    await pageRetriesInVain(['again-1', 'again-2']);

    // The user's click on an export that first awaits its server asks again,
    // although the engine sees no gesture behind the download.
    const asked = outside.requests.length;
    await userClicks('#export');
    const [dialog] = await waitForDialog();
    assert.ok(outside.requests.slice(asked).includes('GET /rows'), 'the export asked its server first');
    await dismiss(dialog);
    await pageRetriesInVain(['after-export']);

    // Which keys count as asking again: save_dialog_typing.test.mjs.
    await userClicks('#erp'); // for the tests that follow
    assert.deepEqual(filesBelow(home), []);
  });

  // What the page builds itself: bytes of every value, under the name the page gives.
  const builtInPage = {
    blob: `const [name, done] = arguments;
      const bytes = Uint8Array.from({ length: 600 }, (_, i) => (i * 7 + 3) % 256);
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([bytes]));
      a.download = name;
      a.click();
      done(true);`,
    data: `const [name, done] = arguments;
      const bytes = Uint8Array.from({ length: 600 }, (_, i) => (i * 7 + 3) % 256);
      const a = document.createElement('a');
      a.href = 'data:application/octet-stream;base64,' + btoa(String.fromCharCode(...bytes));
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      done(true);`,
  };
  const expectedBytes = Buffer.from(Array.from({ length: 600 }, (_, i) => (i * 7 + 3) % 256));

  for (const [kind, script] of Object.entries(builtInPage)) {
    test(`a ${kind}: export built in the page asks, leaves nothing when dismissed, saves exactly its bytes`, async () => {
      const name = `Auswertung März (${kind}).bin`;
      await inFrame(app.session, frame, script, name);
      await dismiss((await waitForDialog())[0]);
      await sleep(1000); // a download written regardless would be there by now
      assert.deepEqual(filesBelow(home), []);

      await userClicks('#erp');
      await inFrame(app.session, frame, script, name);
      const [dialog] = await waitForDialog();
      await waitUntilReadyForKeys(display, app, dialog, name);
      await answer(dialog, 'Return');
      const saved = path.join(home, 'Downloads', name);
      try {
        await waitFor(() => fs.existsSync(saved) && fs.readFileSync(saved).equals(expectedBytes), {
          what: `the saved ${kind}: download`,
        });
        await waitFor(() => filesBelow(home).length === 1, { what: 'no partial file left' });
      } finally {
        fs.rmSync(saved, { force: true });
      }
    });
  }

  test('a download that breaks off leaves nothing behind', async () => {
    // A server that promises a megabyte, sends a little and hangs up.
    let hangUp;
    const hungUp = new Promise((resolve) => (hangUp = resolve));
    const broken = http.createServer((req, res) => {
      res.writeHead(200, {
        'Content-Type': 'application/octet-stream',
        'Content-Disposition': 'attachment; filename="big.bin"',
        'Content-Length': String(1 << 20),
        'Access-Control-Allow-Origin': '*',
      });
      res.write(Buffer.alloc(4096, 1));
      setTimeout(() => {
        res.destroy();
        hangUp();
      }, 1500);
    });
    await new Promise((resolve) => broken.listen(0, '127.0.0.1', resolve));
    try {
      await inFrame(app.session, frame, startDownload, `http://127.0.0.1:${broken.address().port}/big.bin`);
      const [dialog] = await waitForDialog();
      await waitUntilReadyForKeys(display, app, dialog, 'big.bin');
      await answer(dialog, 'Return');
      await waitFor(() => dialogs().length === 0, { what: 'the dialog to close' });
      await hungUp;
      await waitFor(() => filesBelow(home).length === 0, { what: 'the broken-off download to leave nothing' });
    } finally {
      await new Promise((resolve) => broken.close(resolve));
    }
  });

  test('accepting writes exactly the chosen file under a safe name in the download folder', async () => {
    await inFrame(app.session, frame, startDownload, '/run-me.sh');
    const [dialog] = await waitForDialog();
    await waitUntilReadyForKeys(display, app, dialog, 'run-me.sh');
    await answer(dialog, 'Return');
    const saved = path.join(home, 'Downloads', 'run-me.sh');
    await waitFor(() => fs.existsSync(saved) && fs.readFileSync(saved, 'utf8') === '#!/bin/sh\necho owned\n', {
      what: 'the saved download',
    });
    await waitFor(() => filesBelow(home).length === 1, { what: 'no partial file left' });
    assert.deepEqual(filesBelow(home), ['Downloads/run-me.sh']);
    assert.equal(fs.statSync(saved).mode & 0o111, 0, 'not executable');
  });
});

// While a save dialog is open, its modal grab must not keep the user from
// closing the window: the window closes, the program ends, the download is
// cancelled and nothing is written.
describe('closing the window while a save dialog is open', () => {
  const ways = {
    // The window may be gone before the call returns to the driver.
    'the close command of the title bar': (app) =>
      app.session.execute(`window.__CALVEX_INTERNALS__.invoke('plugin:window|close');`).catch(() => undefined),
    "the window manager's close": () => {
      const [window] = windowsNamed(display, 'Calvex Desktop');
      execFileSync(process.env.CALVEX_WM_CLOSE, [window], { env: { ...process.env, DISPLAY: display.display } });
    },
  };
  for (const [way, close] of Object.entries(ways)) {
    test(`${way} ends the dialog, its download and the program`, async () => {
      const home = tempDir('calvex-home-');
      const app = await launch({ program: programs.desktop, display, env: { CALVEX_LOCAL_ERP: undefined, HOME: home } });
      try {
        await app.ready();
        const frame = await frameOutside(app.session, `${outside.origin}/erp`);
        const name = `closing-${way.length}`;
        await inFrame(app.session, frame, startDownload, slow.url(name));
        await waitFor(() => windowsNamed(display, dialogTitle).length === 1, { what: 'the save dialog' });
        await close(app);
        await app.waitForExit();
        await waitFor(() => slow.ended(name), { what: 'the download to be cancelled' });
        assert.equal(windowsNamed(display, dialogTitle).length, 0);
        assert.deepEqual(filesBelow(home), []);
      } finally {
        await app.stop();
      }
    });
  }
});

