// What the page's frames may show: no blob: or data: document in a frame of
// the application page (the policy lets them through for downloads only), and
// none of our pages inside a frame of another origin, however its address is
// spelled.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { programForSuite } from './harness/app_page.mjs';
import { frameOutside, inFrame } from './harness/frames.mjs';
import { sleep, waitFor } from './harness/program.mjs';
import { servePages } from './harness/servers.mjs';

const suite = programForSuite();
let outside;
before(async () => {
  outside = await servePages({
    '/erp': '<!doctype html><title>ERP</title><p id="erp">ERP web UI</p>',
    // A page that frames whatever `src` names.
    '/nest': (req) => {
      const src = new URL(req.url, 'http://host').searchParams.get('src');
      const attribute = src.replaceAll('&', '&amp;').replaceAll('"', '&quot;');
      return { body: `<!doctype html><title>Nest</title><iframe id="inner" src="${attribute}"></iframe>` };
    },
  });
});
after(async () => outside?.close());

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
      await suite.app.session.switchToFrame(frame);
      depth += 1;
      if (inner) {
        await suite.app.session.switchToFrame(0);
        depth += 1;
      }
      return await suite.app.session.execute(`return !!document.getElementById('shown');`);
    } catch {
      return false;
    } finally {
      for (; depth > 0; depth -= 1) await suite.app.session.switchToParent();
    }
  }
  const seen = [];
  for (const [i, [way, go]] of Object.entries(ways).entries()) {
    const tag = `way-${i}`;
    const frame = await frameOutside(suite.app.session, `${outside.origin}/erp`, `documents-${i}`);
    await suite.app.session.execute(
      `const frame = arguments[0];
       frame.addEventListener('load', () => { frame.dataset.after = 'loaded'; }, { once: true });`,
      frame,
    );
    await inFrame(suite.app.session, frame, go, html(tag));
    if (nested(way)) {
      await waitFor(() => loaded(tag), { what: `${way} to load` });
    } else {
      // Refused, the navigation reports a load; stopped, the frame holds an empty document of its own.
      await waitFor(
        async () =>
          (await suite.app.session.execute(`return arguments[0].dataset.after === 'loaded';`, frame)) ||
          /^(blob|data):/.test(await inFrame(suite.app.session, frame, `arguments[0](document.URL);`).catch(() => '')),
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
    const frame = await frameOutside(suite.app.session, `${outside.origin}/nest?src=${encodeURIComponent(src)}`, `nest-${i}`);
    seen.push({
      src,
      ...(await inFrame(
        suite.app.session,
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
  assert.deepEqual(await suite.app.session.invoke('setup_package_version'), { ok: '1.1.0' });
});
