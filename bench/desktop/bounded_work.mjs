// Bounded work: every attack of a page (or of a peer it talks to) that could
// make the host stall or grow, run against the real program one after
// another. For each: the main thread's longest stretch outside poll() while
// it runs (busy_probe.cpp, preloaded) and the UI process's resident memory
// growth (its peak over the attack, against its size just before), each
// beside its goal. No assertion: a report.
//
//   node bench/desktop/bounded_work.mjs [--only name,...] [--json out.json]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { isAlive, launch, programs, removeProfile, startDisplay, tempDir, waitFor } from '../../tests/e2e/harness/program.mjs';

const { values } = parseArgs({ options: { only: { type: 'string' }, json: { type: 'string' } } });
const only = values.only ? new Set(values.only.split(',')) : null;
const probe = process.env.CALVEX_BUSY_PROBE ?? path.resolve('build/bench/desktop/libcalvex-busy-probe.so');
const MiB = 1024 * 1024;

// --- the UI process, seen from outside --------------------------------------
const probeFile = path.join(tempDir('calvex-busy-'), 'longest');
fs.writeFileSync(probeFile, Buffer.alloc(16));
// In place: the program maps the file shared, and truncating it (the plain
// write's O_TRUNC) would leave the mapping past the file's end, so the
// program's next poll() would die of SIGBUS.
const busyReset = () => fs.writeFileSync(probeFile, Buffer.alloc(16), { flag: 'r+' });
// The longest stretch outside poll(): by the clock, and by the thread's own CPU time.
const busy = () => {
  const figures = fs.readFileSync(probeFile);
  return { wallMs: Number(figures.readBigUInt64LE(0)) / 1e6, cpuMs: Number(figures.readBigUInt64LE(8)) / 1e6 };
};
const statusKiB = (pid, field) =>
  Number(new RegExp(`${field}:\\s+(\\d+)`).exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
const residentMiB = (pid) => statusKiB(pid, 'VmRSS') / 1024;
const peakMiB = (pid) => statusKiB(pid, 'VmHWM') / 1024;
const resetPeak = (pid) => fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');

const probeEnv = {
  LD_PRELOAD: probe,
  CALVEX_BUSY_PROBE_FILE: probeFile,
  CALVEX_BUSY_PROBE_PROGRAM: fs.realpathSync(programs.desktop),
  CALVEX_LOCAL_ERP: undefined,
  WEBKIT_DISABLE_DMABUF_RENDERER: '1',
};

// --- peers on 127.0.0.1 -------------------------------------------------------
// Answers every request with `size` bytes of body.
function bulkServer(size) {
  const body = Buffer.alloc(size, 0x61);
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': size }).end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}
// Accepts connections and never answers.
function silentServer() {
  const sockets = new Set();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('error', () => undefined);
    socket.on('close', () => sockets.delete(socket));
  });
  server.closeAll = () => sockets.forEach((s) => s.destroy());
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}
const urlOf = (server) => `http://127.0.0.1:${server.address().port}/`;

// --- page scripts ---------------------------------------------------------------
const inPage = (app, body, ...args) =>
  app.session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const I = window.__CALVEX_INTERNALS__;
     (async (...args) => { ${body} })(...Array.from(arguments).slice(0, -1))
       .then(done, (e) => done({ error: String(e && e.message ? e.message : e) }));`,
    ...args,
  );

// Opens an HTTP request to `url` and waits for its head: the body's id.
const openResponse = `
  const rid = await I.invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url: args[0], headers: [], data: null } });
  return (await I.invoke('plugin:http|fetch_send', { rid })).rid;`;

// --- the attacks ----------------------------------------------------------------
// Each prepares what it needs (not measured), then `run` is the attack; the
// probe and the peak are reset just before it. `tidy` undoes it afterwards.
const attacks = [
  {
    name: 'idle',
    what: 'nothing (the floor: the page idle for 3 s)',
    goal: {},
    run: () => new Promise((r) => setTimeout(() => r('idle'), 3000)),
  },
  {
    name: 'emit',
    what: 'plugin:event|emit, 256 KiB payload, 1000 listeners',
    goal: { busyMs: 50, growthMiB: 32 },
    prepare: (app) =>
      inPage(app, `
        window.__got = 0;
        window.__ids = [];
        for (let i = 0; i < 1000; i++) window.__ids.push(await I.listen('bench-load', () => window.__got++));
        window.__payload = { text: 'x'.repeat(256 * 1024) };
        return true;`),
    run: (app) =>
      inPage(app, `
        await I.invoke('plugin:event|emit', { event: 'bench-load', payload: window.__payload });
        const until = Date.now() + 120000;
        while (window.__got < 1000 && Date.now() < until) await new Promise((r) => setTimeout(r, 20));
        return window.__got;`),
    tidy: (app) => inPage(app, `for (const id of window.__ids) await I.unlisten('bench-load', id); window.__payload = null; return true;`),
  },
  {
    name: 'body',
    what: 'one allowed call with a ~60 MiB JSON body',
    goal: { busyMs: 50 },
    prepare: (app) =>
      inPage(app, `window.__body = '[' + '0,'.repeat(30 * 1024 * 1024 - 1) + '0]'; return window.__body.length;`),
    run: (app) =>
      inPage(app, `
        const r = await fetch('ipc://localhost/setup_package_version',
          { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: window.__body });
        return r.status + ' ' + await r.text();`),
    tidy: (app) => inPage(app, `window.__body = null; return true;`),
  },
  {
    // The floor of the row above: the same body to a command the access check
    // refuses, so the host never reads it. What remains is the web engine's own
    // handling of the request in the UI process.
    name: 'body-refused',
    what: 'the same ~60 MiB body to a refused command (never read)',
    goal: {},
    prepare: (app) =>
      inPage(app, `window.__body = '[' + '0,'.repeat(30 * 1024 * 1024 - 1) + '0]'; return window.__body.length;`),
    run: (app) =>
      inPage(app, `
        const r = await fetch('ipc://localhost/' + encodeURIComponent('plugin:opener|open_url'),
          { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: window.__body });
        return r.status;`),
    tidy: (app) => inPage(app, `window.__body = null; return true;`),
  },
  {
    name: 'unread',
    what: '32 HTTP responses of 63 MiB, none read',
    goal: { busyMs: 50, growthMiB: 256 },
    peer: () => bulkServer(63 * MiB),
    run: (app, peer) =>
      inPage(app, `
        const url = args[0];
        window.__rids = [];
        const answers = await Promise.allSettled(Array.from({ length: 32 }, async () => {
          ${openResponse.replace('args[0]', 'url')}
        }));
        for (const a of answers) if (a.status === 'fulfilled') window.__rids.push(a.value);
        await new Promise((r) => setTimeout(r, 3000)); // what the host reads ahead meanwhile
        const failed = answers.filter((a) => a.status === 'rejected').map((a) => String(a.reason));
        return { open: window.__rids.length, failed: [...new Set(failed)] };`, urlOf(peer)),
    tidy: (app) =>
      inPage(app, `for (const rid of window.__rids) await I.invoke('plugin:http|fetch_cancel_body', { rid }).catch(() => 0); return true;`),
  },
  {
    name: 'read-body',
    what: 'reading one 63 MiB body back',
    goal: { busyMs: 50 },
    peer: () => bulkServer(63 * MiB),
    prepare: (app, peer) => inPage(app, `window.__rid = await (async () => { ${openResponse} })(); return window.__rid;`, urlOf(peer)),
    run: (app) =>
      inPage(app, `const { base64 } = await I.invoke('plugin:http|fetch_read_body', { rid: window.__rid }); return base64.length;`),
  },
  {
    name: 'silent',
    what: '64 requests never answered; plugin:fs|exists meanwhile',
    goal: { busyMs: 50, existsMs: 100 },
    peer: () => silentServer(),
    run: (app, peer) =>
      inPage(app, `
        const url = args[0];
        window.__pending = [];
        for (let i = 0; i < 64; i++) {
          const rid = await I.invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url, headers: [], data: null } });
          window.__pending.push(rid);
          I.invoke('plugin:http|fetch_send', { rid }).catch(() => 0);
        }
        await new Promise((r) => setTimeout(r, 500));
        let longest = 0;
        for (let i = 0; i < 20; i++) {
          const start = performance.now();
          await I.invoke('plugin:fs|exists', { path: '/nowhere' }).catch(() => 0);
          longest = Math.max(longest, performance.now() - start);
        }
        return { existsMs: longest };`, urlOf(peer)),
    tidy: (app, peer) => {
      peer.closeAll();
      return inPage(app, `for (const rid of window.__pending) await I.invoke('plugin:http|fetch_cancel', { rid }).catch(() => 0); return true;`);
    },
  },
  {
    name: 'read-file',
    what: '8 concurrent plugin:fs|read_file of a 32 MiB file',
    goal: { busyMs: 50, growthMiB: 512 },
    prepare: (app) => {
      const file = path.join(app.profile, 'data', 'app.calvex.desktop', 'bench-32m.bin');
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, Buffer.alloc(32 * MiB, 0xa5));
      return file;
    },
    // Raw calls, each reading the answer's bytes: the host's side of the
    // transfer; one call through the bridge shows the caller's array.
    run: (app, peer, file) =>
      inPage(app, `
        const call = () => fetch('ipc://localhost/' + encodeURIComponent('plugin:fs|read_file'),
          { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ path: args[0] }) })
          .then(async (r) => [r.status, r.headers.get('Content-Type'), (await r.arrayBuffer()).byteLength]);
        const raw = await Promise.all(Array.from({ length: 8 }, call));
        const start = performance.now();
        const bytes = await I.invoke('plugin:fs|read_file', { path: args[0] });
        return { raw: raw[0], same: raw.every((r) => r[2] === raw[0][2]), bridgeLength: bytes.length, bridgeMs: Math.round(performance.now() - start) };`, file),
  },
  {
    name: 'lines',
    what: '64 line readers left open, then a reload',
    goal: {},
    prepare: (app) => {
      const file = path.join(app.profile, 'data', 'app.calvex.desktop', 'lines.txt');
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, 'eins\nzwei\n');
      return file;
    },
    run: async (app, peer, file) => {
      const open = `return I.invoke('plugin:fs|read_text_file_lines', { path: args[0] }).then(() => 'opened', (e) => String(e));`;
      for (let i = 0; i < 64; i++) await inPage(app, open, file);
      const before = await inPage(app, open, file);
      await app.session.execute('location.reload();');
      await app.ready();
      const after = await inPage(app, open, file);
      return { before, afterReload: after };
    },
  },
];

// The one-time web-view data move across file systems, killed mid-copy and
// started again: are all entries there? The cache lies on tmpfs, the data on disk.
async function webviewMove(display) {
  const shm = fs.mkdtempSync('/dev/shm/calvex-bench-');
  const profile = tempDir('calvex-profile-');
  const cache = path.join(shm, 'app.calvex.desktop');
  const files = 20000;
  for (let i = 0; i < files; i++) {
    const dir = path.join(cache, 'WebKitCache', 'Version 17', 'Records', String(i % 100));
    if (i < 100) fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, String(i)), Buffer.alloc(4096, i % 251));
  }
  const env = {
    ...process.env,
    DISPLAY: display.display,
    XDG_DATA_HOME: path.join(profile, 'data'),
    XDG_CACHE_HOME: shm,
    XDG_CONFIG_HOME: path.join(profile, 'config'),
    XDG_RUNTIME_DIR: fs.mkdtempSync(path.join(os.tmpdir(), 'calvex-run-')),
    NO_AT_BRIDGE: '1',
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
  };
  delete env.CALVEX_LOCAL_ERP;
  delete env.LD_PRELOAD;
  const web = path.join(profile, 'data', 'app.calvex.desktop', 'EBWebView');
  const partial = path.join(web, 'moving', 'cache', 'WebKitCache.partial');
  const start = () => spawn(programs.desktop, [], { env, stdio: 'ignore' });
  const ended = (child) => new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
  let killedMidCopy = false;
  try {
    const first = start();
    await waitFor(() => fs.existsSync(partial) || fs.existsSync(path.join(web, 'cache')), { interval: 1, timeout: 30000, what: 'the copy' });
    killedMidCopy = fs.existsSync(partial) && !fs.existsSync(path.join(web, 'cache'));
    first.kill('SIGKILL');
    await ended(first);
    const second = start();
    const moved = path.join(web, 'cache', 'WebKitCache', 'Version 17', 'Records');
    await waitFor(() => fs.existsSync(path.join(web, 'data')), { timeout: 60000, what: 'the move to finish' });
    second.kill('SIGTERM');
    await ended(second);
    let present = 0;
    for (let i = 0; i < files; i++) if (fs.existsSync(path.join(moved, String(i % 100), String(i)))) present++;
    return { killedMidCopy, entries: `${present}/${files}`, complete: present === files };
  } finally {
    fs.rmSync(shm, { recursive: true, force: true });
    removeProfile(profile);
    fs.rmSync(env.XDG_RUNTIME_DIR, { recursive: true, force: true });
  }
}

const display = await startDisplay();
const results = [];
try {
  for (const attack of attacks) {
    if (only && !only.has(attack.name)) continue;
    // A fresh program per attack: one attack's leftovers do not weigh on the next.
    const peer = attack.peer ? await attack.peer() : null;
    const app = await launch({ program: programs.desktop, display, env: probeEnv });
    try {
      await app.ready();
      await app.session.call('POST', '/timeouts', { script: 600000 });
      const prepared = attack.prepare ? await attack.prepare(app, peer) : undefined;
      await new Promise((r) => setTimeout(r, 500));
      const baseMiB = residentMiB(app.pid);
      resetPeak(app.pid);
      busyReset();
      const outcome = await attack.run(app, peer, prepared);
      const result = {
        name: attack.name,
        what: attack.what,
        ...(({ wallMs, cpuMs }) => ({ busyMs: cpuMs, busyWallMs: wallMs }))(busy()),
        growthMiB: peakMiB(app.pid) - baseMiB,
        outcome,
        goal: attack.goal,
      };
      results.push(result);
      if (attack.tidy) await attack.tidy(app, peer);
      console.log(
        `${attack.what}: main loop busy ${result.busyMs.toFixed(1)} ms CPU (${result.busyWallMs.toFixed(1)} ms by the clock)` +
          (attack.goal.busyMs ? ` (goal < ${attack.goal.busyMs} ms)` : '') +
          `, UI process +${result.growthMiB.toFixed(0)} MiB at peak` +
          (attack.goal.growthMiB ? ` (goal < ${attack.goal.growthMiB} MiB)` : '') +
          `; ${JSON.stringify(outcome)}`,
      );
    } catch (error) {
      console.log(`${attack.what}: failed: ${error.message}; the program ${isAlive(app.pid) ? 'runs' : 'ended'}`);
      console.log(app.log().split('\n').slice(-5).join('\n'));
      results.push({ name: attack.name, error: error.message });
    } finally {
      await app.stop();
      if (peer) await new Promise((r) => peer.close(r));
    }
  }
  if (!only || only.has('webview-move')) {
    const moved = await webviewMove(display);
    results.push({ name: 'webview-move', outcome: moved });
    console.log(`web-view data move killed mid-copy, then started again: ${JSON.stringify(moved)} (goal: every entry)`);
  }
  if (values.json) fs.writeFileSync(values.json, JSON.stringify(results, null, 2));
} finally {
  await display.stop();
  fs.rmSync(path.dirname(probeFile), { recursive: true, force: true });
}
