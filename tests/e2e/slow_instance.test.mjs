// An instance that is slow but not failing keeps its load: the frame waits as
// long as the server takes (a development server compiling its first page, a
// body that arrives in small pieces), with the loading overlay and the reload
// button meanwhile, and then shows the page. This suite holds the one test that
// waits past a minute, so that it runs beside the others instead of after them.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

import {
  count,
  framedEnv as env,
  instanceFrameCss as frameCss,
  instanceFrameText,
  openInstance,
} from './harness/instance_frame.mjs';
import { HANG_MS, launch, programs, sleep, startDisplay, waitFor } from './harness/program.mjs';
const page = '<!doctype html><title>ERP</title><h1 id="erp">ERP Web UI</h1>';

let display;
let app;
const servers = [];
before(async () => {
  display = await startDisplay();
  app = await launch({ program: programs.desktop, display, env });
  await app.ready();
});
after(async () => {
  await app?.stop();
  await Promise.all(
    servers.map((server) => new Promise((resolve) => (server.closeAllConnections(), server.close(resolve)))),
  );
  await display?.stop();
});

// A server whose root `answer(req, res)` serves; it notes when each request came.
async function instance(answer) {
  const arrivals = [];
  const server = http.createServer((req, res) => {
    if (new URL(req.url, 'http://host').pathname !== '/') return res.writeHead(404).end();
    arrivals.push(Date.now());
    answer(res);
  });
  servers.push(server);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, arrivals };
}

// The page shown once the server's answer, `answerAfter` ms from now, has come.
function pageShown(answerAfter = 0) {
  return waitFor(
    async () =>
      (await count(app.session, '[data-testid="frame-loading"]')) === 0 && (await instanceFrameText(app.session, '#erp').catch(() => null)) === 'ERP Web UI',
    { timeout: answerAfter + HANG_MS, what: 'the instance page in the frame' },
  );
}

describe('a slow instance', () => {
  test('a server that answers after 70 s: the view waits and then shows its page', async () => {
    const answerAfter = 70000;
    const { url, arrivals } = await instance((res) =>
      setTimeout(() => res.writeHead(200, { 'Content-Type': 'text/html' }).end(page), answerAfter),
    );
    await openInstance(app, url);
    await waitFor(() => arrivals.length > 0, { what: 'the frame to ask the server' });

    // Well past a minute the load is still the engine's: overlay and reload button, no error document.
    await sleep(Math.max(0, arrivals[0] + 65000 - Date.now()));
    assert.equal(await count(app.session, '[data-testid="frame-loading"]'), 1, 'the loading overlay stays');
    assert.equal(await count(app.session, 'button[aria-label="Neu laden"]'), 1, 'the reload button stays');
    assert.equal(await app.session.execute(`return document.querySelector(arguments[0]).getAttribute('sandbox');`, frameCss),
      'allow-scripts allow-same-origin allow-forms allow-downloads allow-modals allow-popups allow-popups-to-escape-sandbox',
      'no error document replaced the load');

    await pageShown(answerAfter);
    assert.equal(arrivals.length, 1, 'one load, never started over');
  });

  test('a page whose body trickles in small pieces is shown whole', async () => {
    const pieces = Array.from({ length: 40 }, (_, i) => `<p>Zeile ${i}</p>`);
    const { url } = await instance((res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.write('<!doctype html><title>ERP</title>');
      let next = 0;
      const drip = setInterval(() => {
        if (next < pieces.length) return void res.write(pieces[next++]);
        clearInterval(drip);
        res.end('<h1 id="erp">ERP Web UI</h1>');
      }, 150);
      res.on('close', () => clearInterval(drip));
    });
    await openInstance(app, url);
    await pageShown();
    assert.equal(
      await instanceFrameText(app.session, 'body').then((text) => (text.match(/Zeile \d+/g) ?? []).length),
      pieces.length,
    );
  });
});
