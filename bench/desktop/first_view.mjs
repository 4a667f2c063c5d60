// What the start and memory benchmarks share: the moments a user waits for,
// taken the same way in the program, in Chromium in app mode and in the bare
// program, each window in the same place on the screen.
//
// Painted (what the user sees; read from the X server's pixels by the paint
// probe, from the spawn until enough pixels of the view's own colour are on
// the screen):
// - connect view: the wordmark, the only pure white the view paints (its
//   strokes);
// - application view: the framed instance's page, a flat colour no other
//   view paints;
// - bare program: its page, in that same colour.
// Requested (the second column; the moment the view asks for what it shows):
// - connect view: the first request for the wordmark, made when the view
//   enters the document. The program's request is seen by the preloaded
//   observer where it reaches the custom-scheme handler, Chromium's where it
//   reaches the static server.
// - application view: the first request for the framed instance's page,
//   which both make to the same static fake instance on 127.0.0.1;
// - bare program: its load-finished.
//
// Each contender has its own profile: the application view's profiles hold
// the instance's address as a remembered one.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { launch, waitFor } from '../../tests/e2e/harness/program.mjs';
import { serveFrontEnd, startChromium } from './chromium_app.mjs';
import { windowRect } from './paint.mjs';
import { bareArgs, binaries, mainWindowSize, startProgram, tempDir } from './whole_program.mjs';

export const wordmark = 'calvex-logo-text';
export const webDist = process.env.CALVEX_WEB_DIST ?? path.resolve('build/web-dist');

const now = () => process.hrtime.bigint();

// What each view paints that no other does, and how many of its pixels make
// it shown (the framed page's colour also fills the bare program's page). A
// web view is white before its page paints: the wordmark is white in a few
// hundred pixels, not in all of them.
// The wordmark is looked for where it sits, in the upper left of the page,
// below whatever bar a browser shows above it (white itself) and above the
// heading.
export const paintedBy = {
  connect: {
    colour: 'ffffff',
    tolerance: 2,
    min: 250,
    max: 2000,
    area: (window) => ({ x: window.x + 150, y: window.y + 60, w: 220, h: 125 }),
  },
  application: { colour: '1e5aa8', tolerance: 6, min: 20000, max: 1e9, area: (window) => window },
};
export const bareColour = paintedBy.application.colour;

// The static fake instance: a page for the frame and the branding answer.
export async function startInstance() {
  const waiting = [];
  let pageRequests = 0;
  const server = http.createServer(async (req, res) => {
    const at = now();
    const { pathname } = new URL(req.url, 'http://instance');
    if (pathname === '/') {
      pageRequests += 1;
      waiting.splice(0).forEach((resolve) => resolve(at));
    }
    for await (const _ of req); // eslint-disable-line no-unused-vars
    if (pathname === '/api/gateway' && req.method === 'POST') {
      const data = { name: 'Muster GmbH', logoUrl: null };
      return res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ success: true, data }));
    }
    res
      .writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' })
      .end(
        '<!doctype html><html lang="de"><head><meta charset="utf-8"><title>ERP</title></head>' +
          `<body style="margin:0;background:#${paintedBy.application.colour}">ERP</body></html>`,
      );
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    // The monotonic time (ns) of the next request for the instance's page.
    pageRequested: () => new Promise((resolve) => waiting.push(resolve)),
    pageRequests: () => pageRequests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The contenders by name. Each `start()` (the program's and the React
// floor's: with more environment variables if given) returns a run whose `view()`
// resolves with the milliseconds from the spawn to its requested moment, with a
// paint probe (paint.mjs) `painted()` with those to its painted moment, and whose
// `pid()`/`stop()` serve the memory benchmark. `instance` replaces the static
// fake instance (it must offer `origin`, `pageRequested()` and `close()`).
export async function prepareContenders(display, names, probe = null, { instance: given } = {}) {
  const instance = given ?? (await startInstance());
  const frontEnd = await serveFrontEnd(webDist);
  const dirs = Object.fromEntries(
    ['connect', 'app', 'bare', 'react', 'chromium-connect', 'chromium-app'].map((n) => [n, tempDir(`calvex-bench-${n}-`)]),
  );
  const { width, height } = mainWindowSize();
  const where = windowRect(display, { width, height });
  // Asked before the spawn, so that the probe watches from the first pixel.
  const watchPaint = (what) => {
    if (!probe) return null;
    const { colour, tolerance, min, max, area } = paintedBy[what];
    return probe.until(colour, tolerance, min, max, area(where));
  };
  const paintedSince = (watch, run, name) => async () => {
    const at = await watch;
    if (at === null) throw new Error(`${name}: its view was not painted in time:\n${run.log()}`);
    return Number(at - run.started) / 1e6;
  };

  const program = (dir, env, view, what) => ({
    start(extraEnv = {}) {
      const instanceRequest = instance.pageRequested();
      const painted = watchPaint(what);
      const run = startProgram({ program: binaries.desktop, display, profile: dir, env: { ...env, ...extraEnv } });
      return {
        ...run,
        pid: () => run.pid(),
        view: () => view(run, instanceRequest),
        painted: paintedSince(painted, run, `program ${what}`),
      };
    },
  });
  const chromium = (dir, view) => ({
    start() {
      const watch = view === 'connect' ? frontEnd.firstRequest(wordmark) : instance.pageRequested();
      const painted = watchPaint(view);
      const run = startChromium({ url: `${frontEnd.origin}/`, display, profile: dir, width, height, position: where });
      const since = (ns) => Number(ns - run.started) / 1e6;
      const failed = run.exited.then((code) => {
        throw new Error(`Chromium ended (${code}) before its ${view} view:\n${run.log()}`);
      });
      return {
        ...run,
        view: () => Promise.race([watch.then(since), failed]),
        painted: () => Promise.race([paintedSince(painted, run, `Chromium ${view}`)(), failed]),
      };
    },
  });

  const all = {
    'program connect': program(dirs.connect, { CALVEX_PROBE_ASSET: wordmark }, (run) => run.mark('asset'), 'connect'),
    'program application': program(dirs.app, {}, (run, request) => request.then(run.since), 'application'),
    bare: {
      start() {
        const painted = watchPaint('application');
        const run = startProgram({ program: binaries.bare, args: bareArgs({ stay: true }), display, profile: dirs.bare });
        return { ...run, view: () => run.loaded(), painted: paintedSince(painted, run, 'bare') };
      },
    },
    // The engine's floor of the framed instance, drawn as the program is: its
    // page shown by the bare program itself, and in a frame filling the bare
    // program's page.
    ...Object.fromEntries(
      [
        ['bare instance', '--url'],
        ['bare framed', '--framed'],
      ].map(([name, flag]) => [
        name,
        {
          start(env = {}) {
            const painted = watchPaint('application');
            const run = startProgram({
              program: binaries.bare,
              args: [...bareArgs({ stay: true }), flag, `${instance.origin}/`],
              display,
              profile: dirs.bare,
              env,
            });
            return { ...run, view: () => run.loaded(), painted: paintedSince(painted, run, name) };
          },
        },
      ]),
    ),
    'React floor': {
      start(env = {}) {
        const run = startProgram({
          program: binaries.bare,
          args: [...bareArgs({ stay: true }), '--page-dir', binaries.reactFloor],
          display,
          profile: dirs.react,
          env,
        });
        return { ...run, view: () => run.loaded() };
      },
    },
    'Chromium connect': chromium(dirs['chromium-connect'], 'connect'),
    'Chromium application': chromium(dirs['chromium-app'], 'application'),
  };
  const contenders = Object.fromEntries(names.map((n) => [n, all[n]]));

  // The remembered address, stored the way the page stores it.
  if (contenders['program application']) {
    const app = await launch({ display, profile: dirs.app });
    try {
      await app.ready();
      await app.session.execute('localStorage.setItem("instanceUrl", arguments[0]);', instance.origin);
    } finally {
      await app.stop();
    }
  }
  if (contenders['Chromium application']) {
    const seeded = instance.pageRequested();
    const run = startChromium({
      url: `${frontEnd.origin}/seed.html?instance=${encodeURIComponent(instance.origin)}`,
      display,
      profile: dirs['chromium-app'],
      width,
      height,
    });
    try {
      await Promise.race([seeded, run.exited.then(() => Promise.reject(new Error(`Chromium: ${run.log()}`)))]);
      // Chromium writes local storage out a while later; the next start must find it there.
      const storage = path.join(dirs['chromium-app'], 'chromium', 'Default', 'Local Storage', 'leveldb');
      const written = () =>
        fs.existsSync(storage) &&
        fs.readdirSync(storage).some((f) => fs.readFileSync(path.join(storage, f)).includes(instance.origin));
      await waitFor(written, { timeout: 60000, what: 'Chromium to store the address' });
    } finally {
      await run.stop();
    }
  }

  return {
    contenders,
    instance,
    async close() {
      await instance.close();
      await frontEnd.close();
      for (const dir of Object.values(dirs)) fs.rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    },
  };
}
