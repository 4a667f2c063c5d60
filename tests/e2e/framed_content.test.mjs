// What a framed page of another origin (the ERP web UI's place) and a page
// that misbehaves can do to the host: downloads wait for the user's choice,
// refused calls cost nothing, deep JSON is refused, a page's requests go with
// it, and our own pages cannot be framed by others.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { frameOutside, pressInFrame } from './harness/frames.mjs';
import { isAlive, launch, programs, sleep, startDisplay, tempDir, waitFor } from './harness/program.mjs';
import { servePages } from './harness/servers.mjs';
import { startWindowManager, windowsNamed, x11 } from './harness/ui.mjs';

const dialogTitle = 'Download speichern';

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
    // A page that frames whatever `src` names.
    '/nest': (req) => {
      const src = new URL(req.url, 'http://host').searchParams.get('src');
      const attribute = src.replaceAll('&', '&amp;').replaceAll('"', '&quot;');
      return { body: `<!doctype html><title>Nest</title><iframe id="inner" src="${attribute}"></iframe>` };
    },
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

// Runs `script` inside the framed page and comes back to the application page.
async function inFrame(session, frame, script, ...args) {
  await session.switchToFrame(frame);
  try {
    return await session.executeAsync(script, ...args);
  } finally {
    await session.switchToParent();
  }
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
    home = tempDir('calvex-home-');
    const config = tempDir('calvex-config-');
    fs.mkdirSync(path.join(home, 'Downloads'));
    fs.writeFileSync(path.join(config, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    app = await launch({
      program: programs.desktop,
      display,
      env: { CALVEX_LOCAL_ERP: undefined, HOME: home, XDG_CONFIG_HOME: config },
    });
    await app.ready();
    frame = await frameOutside(app.session, `${outside.origin}/erp`);
  });
  after(async () => app?.stop());

  const dialogs = () => windowsNamed(display, dialogTitle);
  const waitForDialog = () => waitFor(() => (dialogs().length ? dialogs() : null), { what: 'the save dialog' });

  test('write nothing while the dialog is open or after it was cancelled', async () => {
    await inFrame(app.session, frame, startDownload, '/run-me.sh');
    const [dialog] = await waitForDialog();
    // A second download while the dialog is open is refused, not saved on its own.
    await inFrame(app.session, frame, startDownload, '/profile');
    await sleep(1500);
    assert.equal(dialogs().length, 1);
    assert.deepEqual(filesBelow(home), []);

    x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
    x11(display, 'xdotool', 'key', '--clearmodifiers', 'Escape');
    await waitFor(() => dialogs().length === 0, { what: 'the dialog to close' });
    await sleep(1000);
    assert.deepEqual(filesBelow(home), []);
  });

  // Real input (XTest), as a user gives it: a press on an element of the framed page.
  const userClicks = (css) => pressInFrame(display, app.session, frame, css);

  async function dismiss(dialog) {
    x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
    x11(display, 'xdotool', 'key', '--clearmodifiers', 'Escape');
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
      await sleep(500); // the chooser fills in its proposed name
      x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
      x11(display, 'xdotool', 'key', '--clearmodifiers', 'Return');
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
    const broken = http.createServer((req, res) => {
      res.writeHead(200, {
        'Content-Type': 'application/octet-stream',
        'Content-Disposition': 'attachment; filename="big.bin"',
        'Content-Length': String(1 << 20),
        'Access-Control-Allow-Origin': '*',
      });
      res.write(Buffer.alloc(4096, 1));
      setTimeout(() => res.destroy(), 1500);
    });
    await new Promise((resolve) => broken.listen(0, '127.0.0.1', resolve));
    try {
      await inFrame(app.session, frame, startDownload, `http://127.0.0.1:${broken.address().port}/big.bin`);
      const [dialog] = await waitForDialog();
      await sleep(500);
      x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
      x11(display, 'xdotool', 'key', '--clearmodifiers', 'Return');
      await waitFor(() => dialogs().length === 0, { what: 'the dialog to close' });
      await sleep(3000); // the server hangs up after 1.5 s
      assert.deepEqual(filesBelow(home), []);
    } finally {
      await new Promise((resolve) => broken.close(resolve));
    }
  });

  test('accepting writes exactly the chosen file under a safe name in the download folder', async () => {
    await inFrame(app.session, frame, startDownload, '/run-me.sh');
    const [dialog] = await waitForDialog();
    await sleep(500); // the chooser fills in its proposed name
    x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
    x11(display, 'xdotool', 'key', '--clearmodifiers', 'Return');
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

describe('a page that misbehaves', () => {
  let app;
  before(async () => {
    app = await launch({ program: programs.desktop, display, env: { CALVEX_LOCAL_ERP: undefined } });
    await app.ready();
  });
  after(async () => app?.stop());

  test('a huge refused call from a framed page is answered without being read', async () => {
    const frame = await frameOutside(app.session, `${outside.origin}/erp`);
    await app.session.switchToFrame(frame);
    let refused;
    try {
      refused = await app.session.executeAsync(
        `const done = arguments[0];
         const body = '['.repeat(3e7) + ']'.repeat(3e7);
         fetch('ipc://localhost/plugin%3Aapp%7Cversion', {
           method: 'POST', headers: { 'Content-Type': 'application/json' }, body,
         }).then(async (r) => done({ status: r.status, body: await r.json() }), (e) => done({ error: String(e) }));`,
      );
    } finally {
      await app.session.switchToParent();
    }
    assert.deepEqual(refused, { status: 403, body: 'Command plugin:app|version not allowed by ACL' });
    assert.ok(isAlive(app.pid));
    assert.deepEqual(await app.session.invoke('setup_package_version'), { ok: '1.1.0' });
  });

  test('deeply nested JSON from the application page is refused and the host lives on', async () => {
    const deep = (n) => '['.repeat(n) + ']'.repeat(n);
    const answers = await app.session.executeAsync(
      `const [a, b, done] = arguments;
       const call = (command, body) => fetch('ipc://localhost/' + encodeURIComponent(command), {
         method: 'POST', headers: { 'Content-Type': 'application/json' }, body,
       }).then(async (r) => ({ status: r.status, body: await r.json() }));
       Promise.all([
         call('plugin:event|emit', '{"event":"x","payload":' + a + '}'),
         call('plugin:http|fetch', '{"clientConfig":{"method":' + b + ',"url":"http://localhost:1/"}}'),
       ]).then(done, (e) => done(String(e)));`,
      deep(50000),
      deep(50000),
    );
    const refusal = { status: 400, body: 'request body nested too deeply (more than 128 levels)' };
    assert.deepEqual(answers, [refusal, refusal]);
    assert.ok(isAlive(app.pid));
    assert.deepEqual(await app.session.invoke('plugin:event|emit', { event: 'x', payload: JSON.parse(deep(100)) }), {
      ok: null,
    });
  });

  test('requests a page opened and never sent go with it when it reloads', async () => {
    const url = `http://localhost:${new URL(outside.origin).port}/erp`;
    const opened = await app.session.executeAsync(
      `const [url, done] = arguments;
       const open = () => window.__CALVEX_INTERNALS__.invoke('plugin:http|fetch', {
         clientConfig: { method: 'GET', url, headers: [], data: null },
       }).then(() => 'ok', (e) => String(e));
       Promise.all(Array.from({ length: 300 }, open)).then(done);`,
      url,
    );
    assert.equal(opened.filter((a) => a === 'ok').length, 256);
    assert.ok(opened.includes('too many open HTTP requests'));

    await app.session.execute('location.reload();');
    await sleep(500);
    await app.ready();
    const again = await app.session.invoke('plugin:http|fetch', {
      clientConfig: { method: 'GET', url, headers: [], data: null },
    });
    assert.ok(typeof again.ok === 'number', JSON.stringify(again));
  });

  test('requests to a server that never answers leave the other commands free', async () => {
    const held = [];
    let closed = 0;
    const silent = net.createServer((socket) => {
      held.push(socket);
      socket.resume(); // reads the request, answers nothing
      socket.on('close', () => closed++);
    });
    await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
    const url = `http://127.0.0.1:${silent.address().port}/never`;
    try {
      const opened = await app.session.executeAsync(
        `const [url, done] = arguments;
         const invoke = window.__CALVEX_INTERNALS__.invoke;
         Promise.all(Array.from({ length: 64 }, () =>
           invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url, headers: [], data: null } })))
           .then((rids) => {
             window.__hanging = rids.map((rid) => invoke('plugin:http|fetch_send', { rid }).catch(String));
             done(rids.length);
           }, (e) => done(String(e)));`,
        url,
      );
      assert.equal(opened, 64);
      await waitFor(() => held.length === 64, { what: '64 connections' });
      const missing = path.join(os.tmpdir(), 'calvex-missing', 'x');
      assert.deepEqual(await app.session.invoke('plugin:fs|exists', { path: missing }), {
        err: `forbidden path: ${missing}`,
      });
    } finally {
      await app.session.execute('location.reload();');
      await app.ready();
      await waitFor(() => closed === held.length, { what: 'the reload ends every hanging request' });
      await new Promise((resolve) => silent.close(resolve));
    }
  });

  test('a large body left unread holds back its server and is read whole later', async () => {
    const size = 24 * 1024 * 1024;
    const body = Buffer.alloc(size);
    for (let i = 0; i < size; i++) body[i] = (i * 7) % 251;
    let written = 0;
    let waitingSince = null; // when the server last found no room to write
    const server = http.createServer((req, res) => {
      res.writeHead(200, { 'Content-Length': size });
      const send = (offset) => {
        waitingSince = null;
        while (offset < size) {
          const chunk = body.subarray(offset, offset + 64 * 1024);
          offset += chunk.length;
          written = offset;
          if (!res.write(chunk)) {
            waitingSince = Date.now();
            return res.once('drain', () => send(offset));
          }
        }
        res.end();
      };
      send(0);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const url = `http://127.0.0.1:${server.address().port}/large`;
    try {
      const sent = await app.session.executeAsync(
        `const [url, done] = arguments;
         const invoke = window.__CALVEX_INTERNALS__.invoke;
         invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url, headers: [], data: null } })
           .then((rid) => invoke('plugin:http|fetch_send', { rid }))
           .then((answer) => { window.__large = answer.rid; done(answer.status); }, (e) => done(String(e)));`,
        url,
      );
      assert.equal(sent, 200);
      await waitFor(() => waitingSince !== null && Date.now() - waitingSince > 500, {
        what: 'the server waits for the host to read on',
      });
      assert.ok(written < size / 2, `the server wrote only what the host let it (${written} of ${size} bytes)`);
      const read = await app.session.executeAsync(
        `const done = arguments[0];
         window.__CALVEX_INTERNALS__.invoke('plugin:http|fetch_read_body', { rid: window.__large }).then(({ base64 }) => {
           const bytes = atob(base64);
           let wrong = -1;
           for (let i = 0; i < bytes.length; i++) if (bytes.charCodeAt(i) !== (i * 7) % 251) { wrong = i; break; }
           done({ length: bytes.length, wrong });
         }, (e) => done(String(e)));`,
      );
      assert.deepEqual(read, { length: size, wrong: -1 });
    } finally {
      await new Promise((resolve) => server.close(resolve));
    }
  });

  // The page's policy lets blob: and data: through to its frames only for
  // downloads: shown as documents they stay refused, whichever way the framed
  // page goes there. Frames inside the framed page follow its own policy and
  // show them, as in a browser.
  test('a frame of the page shows no blob: or data: document, frames inside it do', async () => {
    const beacon = (tag) => `${outside.origin}/beacon?${tag}`;
    const html = (tag) =>
      `<!doctype html><p id="shown">${tag}</p><img src="${beacon(tag)}"><script>fetch("${beacon(tag)}-script")</script>`;
    // Each script runs in the framed page and goes to the document `html(tag)` one way or another.
    const ways = {
      'data: by location': `const [doc, done] = arguments;
        location.href = 'data:text/html,' + encodeURIComponent(doc); done(true);`,
      'blob: by location': `const [doc, done] = arguments;
        location.href = URL.createObjectURL(new Blob([doc], { type: 'text/html' })); done(true);`,
      'data: by a link without download': `const [doc, done] = arguments;
        const a = document.createElement('a');
        a.href = 'data:text/html,' + encodeURIComponent(doc);
        document.body.appendChild(a); a.click(); done(true);`,
      'blob: in a frame inside the page': `const [doc, done] = arguments;
        const inner = document.createElement('iframe');
        inner.src = URL.createObjectURL(new Blob([doc], { type: 'text/html' }));
        document.body.appendChild(inner); done(true);`,
      'data: in a frame inside the page': `const [doc, done] = arguments;
        const inner = document.createElement('iframe');
        inner.src = 'data:text/html,' + encodeURIComponent(doc);
        document.body.appendChild(inner); done(true);`,
    };
    const nested = (way) => way.endsWith('inside the page');
    const loaded = (tag) => outside.requests.some((r) => r.startsWith(`GET /beacon?${tag}`));
    // Whether the frame (or the one inside it) holds the document; a frame
    // between documents counts as not holding it.
    async function holds(frame, inner) {
      let depth = 0;
      try {
        await app.session.switchToFrame(frame);
        depth += 1;
        if (inner) {
          await app.session.switchToFrame(0);
          depth += 1;
        }
        return await app.session.execute(`return !!document.getElementById('shown');`);
      } catch {
        return false;
      } finally {
        for (; depth > 0; depth -= 1) await app.session.switchToParent();
      }
    }
    const seen = [];
    for (const [i, [way, go]] of Object.entries(ways).entries()) {
      const tag = `way-${i}`;
      const frame = await frameOutside(app.session, `${outside.origin}/erp`, `documents-${i}`);
      await app.session.execute(
        `const frame = arguments[0];
         frame.addEventListener('load', () => { frame.dataset.after = 'loaded'; }, { once: true });`,
        frame,
      );
      await inFrame(app.session, frame, go, html(tag));
      if (nested(way)) {
        await waitFor(() => loaded(tag), { what: `${way} to load` });
      } else {
        // Refused, the navigation reports a load; stopped, the frame holds an empty document of its own.
        await waitFor(
          async () =>
            (await app.session.execute(`return arguments[0].dataset.after === 'loaded';`, frame)) ||
            /^(blob|data):/.test(await inFrame(app.session, frame, `arguments[0](document.URL);`).catch(() => '')),
          { what: `the frame to report back (${way})` },
        );
        await sleep(1000); // whatever a shown document asked for would have come by now
      }
      seen.push({ way, shown: await holds(frame, nested(way)), loaded: loaded(tag) });
    }
    assert.deepEqual(
      seen,
      Object.keys(ways).map((way) => ({ way, shown: nested(way), loaded: nested(way) })),
    );
  });

  // Every spelling of our address a framed page can write: ours, with user
  // info, with a port, in other cases and escapes. The framing page looks
  // into its frame once its own load is done, which waits for the frame: a
  // refused load leaves the frame on the blank document it started with,
  // which the framing page may read and whose calls carry its own origin.
  test('our pages do not show inside a frame of another origin, however the address is spelled', async () => {
    const spellings = [
      'calvex://localhost/index.html',
      'calvex://x@localhost/index.html',
      'calvex://x@localhost/setup.html',
      'calvex://@localhost/index.html',
      'calvex://x:y@localhost/index.html',
      // (not port 1: the engine refuses that port before asking anyone)
      'calvex://localhost:8443/setup.html',
      'calvex://localhost:/index.html',
      'CALVEX://LOCALHOST/index.html',
      'CALVEX://localhost/index.html',
      'calvex://local%68ost/index.html',
      'calvex://localhost./index.html',
      'calvex:///index.html',
    ];
    const seen = [];
    for (const [i, src] of spellings.entries()) {
      const frame = await frameOutside(app.session, `${outside.origin}/nest?src=${encodeURIComponent(src)}`, `nest-${i}`);
      seen.push({
        src,
        ...(await inFrame(
          app.session,
          frame,
          `const done = arguments[0];
           const inner = document.getElementById('inner');
           let doc = null;
           try { doc = inner.contentDocument; } catch {}
           if (!doc) return done({ readable: false });
           const shown = { readable: true, url: doc.URL, root: !!doc.getElementById('root'),
                           bridge: !!inner.contentWindow.__CALVEX_INTERNALS__ };
           inner.contentWindow.fetch('ipc://localhost/plugin%3Aapp%7Cversion', {
             method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}',
           }).then((r) => r.status, () => 'failed').then((ipc) => done({ ...shown, ipc }));`,
        )),
      });
    }
    assert.deepEqual(
      seen,
      spellings.map((src) => ({ src, readable: true, url: 'about:blank', root: false, bridge: false, ipc: 403 })),
    );
    // The application page itself is still answered.
    assert.deepEqual(await app.session.invoke('setup_package_version'), { ok: '1.1.0' });
  });
});
