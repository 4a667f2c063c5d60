// The two programs' windows, pages and asset scheme, under Xvfb through
// WebKitWebDriver.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { expectedPolicy } from './harness/policy.mjs';
import { HANG_MS, launch, programs, removeProfile, sleep, startDisplay, tempDir } from './harness/program.mjs';
import { servePages } from './harness/servers.mjs';
import { savePicture, x11 } from './harness/ui.mjs';

const dist = process.env.CALVEX_WEB_DIST ?? path.resolve('build/web-dist');

let display;
before(async () => {
  display = await startDisplay();
});
after(async () => {
  await display?.stop();
});

// What the window manager is told about the window named `title`.
function windowHints(title) {
  const props = x11(display, 'xprop', '-name', title, '_MOTIF_WM_HINTS', 'WM_NORMAL_HINTS', '_NET_WM_NAME');
  const motif = props.match(/_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)/)?.[1].split(', ').map(Number);
  const min = props.match(/minimum size: (\d+) by (\d+)/)?.slice(1).map(Number);
  const max = props.match(/maximum size: (\d+) by (\d+)/)?.slice(1).map(Number);
  return {
    // flag 2 set and the decorations field 0: no frame, no title bar
    frameless: motif !== undefined && (motif[0] & 2) !== 0 && motif[2] === 0,
    min,
    max,
    name: props.match(/_NET_WM_NAME\(UTF8_STRING\) = "(.*)"/)?.[1],
  };
}

async function served(session, pathname) {
  return session.executeAsync(
    `const done = arguments[1];
     fetch(arguments[0]).then(async (r) => done({ status: r.status, type: r.headers.get('Content-Type'),
       policy: r.headers.get('Content-Security-Policy'), body: await r.text() }), (e) => done({ error: String(e) }));`,
    pathname,
  );
}

describe('Calvex Desktop', () => {
  let app;
  before(async () => {
    app = await launch({ program: programs.desktop, display });
    await app.ready();
  });
  after(async () => app?.stop());

  test('opens a frameless, centred 1440 × 900 window showing index.html', async () => {
    assert.equal(await app.session.url(), 'calvex://localhost/index.html');
    assert.deepEqual(await app.session.rect(), {
      x: (display.width - 1440) / 2,
      y: (display.height - 900) / 2,
      width: 1440,
      height: 900,
    });
    assert.deepEqual(await app.session.execute('return [innerWidth, innerHeight];'), [1440, 900]);
    const hints = windowHints('Calvex Desktop');
    assert.equal(hints.frameless, true);
    assert.equal(hints.name, 'Calvex Desktop');
    assert.deepEqual(hints.min, [1024, 640]);
    await savePicture(display, 'Calvex Desktop', 'desktop-window.png');
  });

  test('cannot be made smaller than 1024 × 640', async () => {
    await app.session.setRect({ width: 800, height: 500 });
    const rect = await app.session.rect();
    assert.ok(rect.width >= 1024 && rect.height >= 640, JSON.stringify(rect));
    await app.session.setRect({ width: 1200, height: 700 });
    const larger = await app.session.rect();
    assert.deepEqual([larger.width, larger.height], [1200, 700]);
    await app.session.setRect({ width: 1440, height: 900 });
  });

  test('serves pages with the policy and its script hashes, other assets without', async () => {
    const policy = expectedPolicy('app', dist);
    for (const page of ['/index.html', '/setup.html', '/']) {
      const r = await served(app.session, page);
      assert.equal(r.status, 200, page);
      assert.match(r.type, /^text\/html/);
      assert.equal(r.policy, policy, page);
    }
    const script = fs.readdirSync(path.join(dist, 'assets')).find((f) => f.endsWith('.js'));
    const asset = await served(app.session, `/assets/${script}`);
    assert.equal(asset.status, 200);
    assert.equal(asset.policy, null);
    assert.equal(asset.body, fs.readFileSync(path.join(dist, 'assets', script), 'utf8'));
  });

  test('answers a path that is not in the table with /index.html', async () => {
    const index = await served(app.session, '/index.html');
    for (const unknown of ['/no/such/page', '/connect', '/assets/missing.js']) {
      const r = await served(app.session, unknown);
      assert.equal(r.status, 200, unknown);
      assert.equal(r.body, index.body, unknown);
    }
    await app.session.navigate('calvex://localhost/some/route');
    assert.equal(await app.session.url(), 'calvex://localhost/some/route');
    assert.equal(await app.session.execute('return document.documentElement.outerHTML.includes("index");'), true);
    await app.session.navigate('calvex://localhost/index.html');
    await app.ready();
  });

  test('tells its own page, and no framed one, that it draws without layers', async () => {
    // As the program decides: without a render node (or with the engine's switch set) it
    // draws through shared memory, without compositing layers.
    const renderNode = (() => {
      try {
        return fs.readdirSync('/dev/dri').some((name) => name.startsWith('renderD'));
      } catch {
        return false;
      }
    })();
    const switched = (process.env.WEBKIT_DISABLE_DMABUF_RENDERER ?? '0') !== '0';
    const expected = switched || !renderNode ? 'software' : null;
    assert.equal(await app.session.execute('return document.documentElement.dataset.drawing ?? null;'), expected);
    const outside = await servePages({ '/': '<!doctype html><title>outside</title><p>outside</p>' });
    try {
      const loaded = await app.session.executeAsync(
        `const [src, hang, done] = arguments;
         const frame = document.createElement('iframe');
         frame.id = 'outside-frame';
         frame.onload = () => done(true);
         frame.src = src;
         document.body.appendChild(frame);
         setTimeout(() => done(false), hang);`,
        `${outside.origin}/`,
        HANG_MS,
      );
      assert.equal(loaded, true);
      const [element] = await app.session.findAll('#outside-frame');
      await app.session.switchToFrame(element);
      try {
        assert.equal(await app.session.execute('return document.documentElement.dataset.drawing ?? null;'), null);
      } finally {
        await app.session.switchToParent();
      }
      await app.session.execute("document.getElementById('outside-frame').remove();");
    } finally {
      await outside.close();
    }
  });

  test('keeps the main frame on its own pages and opens no new windows', async () => {
    const outside = await servePages({ '/': '<!doctype html><title>outside</title>' });
    try {
      await app.session.navigate(`${outside.origin}/`).catch(() => undefined);
      assert.equal(await app.session.url(), 'calvex://localhost/index.html');
      await app.session.execute(`location.href = ${JSON.stringify(`${outside.origin}/`)};`);
      await sleep(1000);
      assert.equal(await app.session.url(), 'calvex://localhost/index.html');
      const opened = await app.session.execute(`return window.open(${JSON.stringify(`${outside.origin}/`)}) === null;`);
      assert.equal(opened, true);
      assert.equal((await app.session.windowHandles()).length, 1);
    } finally {
      await outside.close();
    }
  });
});

describe('the framed ERP web UI', () => {
  let app;
  let erp;
  before(async () => {
    erp = await servePages({
      '/login': () => ({ headers: { 'Set-Cookie': 'session=e2e; Path=/' }, body: 'signed in' }),
      '/whoami': (req) => ({ body: `<!doctype html><p id="cookie">${req.headers.cookie ?? ''}</p>` }),
    });
    app = await launch({ program: programs.desktop, display });
    await app.ready();
  });
  after(async () => {
    await app?.stop();
    await erp?.close();
  });

  const frame = (src) =>
    app.session.executeAsync(
      `const [src, hang, done] = arguments;
       let frame = document.getElementById('erp-frame');
       if (!frame) { frame = document.createElement('iframe'); frame.id = 'erp-frame'; document.body.appendChild(frame); }
       frame.onload = () => done(true);
       frame.src = src;
       setTimeout(() => done(false), hang);`,
      src,
      HANG_MS,
    );

  test('keeps the cookies of its own site inside the application page', async () => {
    assert.equal(await frame(`${erp.origin}/whoami`), true);
    const [element] = await app.session.findAll('#erp-frame');
    await app.session.switchToFrame(element);
    try {
      // The web UI signs in with a request of its own, as a single-page app does.
      await app.session.executeAsync(`const done = arguments[0]; fetch('/login', { method: 'POST' }).then(() => done(), () => done());`);
    } finally {
      await app.session.switchToParent();
    }
    assert.equal(await frame(`${erp.origin}/whoami?again`), true);
    await app.session.switchToFrame(element);
    try {
      assert.equal(await app.session.execute('return document.getElementById("cookie").textContent;'), 'session=e2e');
    } finally {
      await app.session.switchToParent();
    }
  });
});

describe('Calvex Desktop Setup', () => {
  let setup;
  before(async () => {
    setup = await launch({ program: programs.setup, display });
    await setup.ready();
  });
  after(async () => setup?.stop());

  test('opens a frameless, centred 680 × 540 window that cannot be resized, showing setup.html', async () => {
    assert.equal(await setup.session.url(), 'calvex://localhost/setup.html');
    assert.deepEqual(await setup.session.rect(), {
      x: (display.width - 680) / 2,
      y: (display.height - 540) / 2,
      width: 680,
      height: 540,
    });
    // Minimum equal to maximum: the window manager offers neither resizing
    // nor maximising.
    const hints = windowHints('Calvex Desktop Setup');
    assert.equal(hints.frameless, true);
    assert.deepEqual(hints.min, [680, 540]);
    assert.deepEqual(hints.max, [680, 540]);
    await savePicture(display, 'Calvex Desktop Setup', 'setup-window.png');
  });

  test('serves its own policy and /index.html for unknown paths', async () => {
    const page = await served(setup.session, '/setup.html');
    assert.equal(page.policy, expectedPolicy('setup', dist));
    const index = await served(setup.session, '/index.html');
    assert.equal((await served(setup.session, '/nothing/here')).body, index.body);
  });
});

describe('profile', () => {
  test('localStorage survives a restart', async () => {
    const profile = tempDir('calvex-profile-');
    const first = await launch({ display, profile });
    try {
      await first.ready();
      await first.session.execute(`localStorage.setItem('instanceUrl', 'https://erp.example');`);
      await first.session.closeWindow().catch(() => undefined);
      await first.waitForExit();
    } finally {
      await first.stop();
    }
    const second = await launch({ display, profile });
    try {
      await second.ready();
      assert.equal(await second.session.execute(`return localStorage.getItem('instanceUrl');`), 'https://erp.example');
    } finally {
      await second.stop();
      removeProfile(profile);
    }
  });
});
