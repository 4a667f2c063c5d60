// What the start and memory benchmarks share: the moments a user waits for,
// taken the same way in the program and in Chromium in app mode.
//
// - connect view: the first request for the wordmark, an image only the
//   connect view shows, made when the view enters the document (the page
//   paints it in that frame). The program's request is seen by the preloaded
//   observer where it reaches the custom-scheme handler, Chromium's where it
//   reaches the static server.
// - application view: the first request for the framed instance's page,
//   which both make to the same static fake instance on 127.0.0.1.
//
// Each contender has its own profile: the application view's profiles hold
// the instance's address as a remembered one.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { launch, waitFor } from '../../tests/e2e/harness/program.mjs';
import { serveFrontEnd, startChromium } from './chromium_app.mjs';
import { bareArgs, binaries, mainWindowSize, startProgram, tempDir } from './whole_program.mjs';

export const wordmark = 'calvex-logo-text';
export const webDist = process.env.CALVEX_WEB_DIST ?? path.resolve('build/web-dist');

const now = () => process.hrtime.bigint();

// The static fake instance: a page for the frame and the branding answer.
async function startInstance() {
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
      .end('<!doctype html><html lang="de"><head><meta charset="utf-8"><title>ERP</title></head><body>ERP</body></html>');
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
// resolves with the milliseconds from the spawn to its moment and whose
// `pid()`/`stop()` serve the memory benchmark.
export async function prepareContenders(display, names) {
  const instance = await startInstance();
  const frontEnd = await serveFrontEnd(webDist);
  const dirs = Object.fromEntries(
    ['connect', 'app', 'bare', 'react', 'chromium-connect', 'chromium-app'].map((n) => [n, tempDir(`calvex-bench-${n}-`)]),
  );
  const { width, height } = mainWindowSize();

  const program = (dir, env, view) => ({
    start(extraEnv = {}) {
      const instanceRequest = instance.pageRequested();
      const run = startProgram({ program: binaries.desktop, display, profile: dir, env: { ...env, ...extraEnv } });
      return { ...run, pid: () => run.pid(), view: () => view(run, instanceRequest) };
    },
  });
  const chromium = (dir, view) => ({
    start() {
      const watch = view === 'connect' ? frontEnd.firstRequest(wordmark) : instance.pageRequested();
      const run = startChromium({ url: `${frontEnd.origin}/`, display, profile: dir, width, height });
      const since = (ns) => Number(ns - run.started) / 1e6;
      const failed = run.exited.then((code) => {
        throw new Error(`Chromium ended (${code}) before its ${view} view:\n${run.log()}`);
      });
      return { ...run, view: () => Promise.race([watch.then(since), failed]) };
    },
  });

  const all = {
    'program connect': program(dirs.connect, { CALVEX_PROBE_ASSET: wordmark }, (run) =>
      run.mark('asset'),
    ),
    'program application': program(dirs.app, {}, (run, request) => request.then(run.since)),
    bare: {
      start() {
        const run = startProgram({ program: binaries.bare, args: bareArgs({ stay: true }), display, profile: dirs.bare });
        return { ...run, view: () => run.loaded() };
      },
    },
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
