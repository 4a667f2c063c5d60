// What refused calls from a framed page of another origin cost the host: a
// framed page sends `plugin:app|version` (refused for it) with bodies of 1, 16
// and 64 MiB while the application page keeps calling a trivial command. The
// longest round trip of those calls during the attack is the longest the host
// made a page wait; beside it the same figure with no attack (the floor), and
// the host process's resident memory before and after, and the CPU time the
// host's UI thread spent meanwhile (a round trip also waits on the web
// process, which builds and ships the body). Goals: no stall above 50 ms,
// memory back within 20 MiB of its start. No assertion: a report.
//
//   node bench/desktop/framed_attack.mjs [--rounds N] [--json out.json]
import fs from 'node:fs';
import { parseArgs } from 'node:util';

import { ELEMENT } from '../../tests/e2e/harness/webdriver.mjs';
import { launch, programs, sleep, startDisplay } from '../../tests/e2e/harness/program.mjs';
import { servePages } from '../../tests/e2e/harness/servers.mjs';

const { values } = parseArgs({
  options: { rounds: { type: 'string', default: '3' }, json: { type: 'string' } },
});
const rounds = Number(values.rounds);
const sizesMiB = [1, 16, 64];

// CPU time of the host's main (UI) thread so far, in milliseconds: what the
// attack made that thread do, whatever the web process did meanwhile.
const mainThreadCpuMs = (pid) => {
  const stat = fs.readFileSync(`/proc/${pid}/task/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100; // utime + stime, 100 ticks/s
};

const residentMiB = (pid) => {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
};

// In the application page: calls the trivial command back to back until the
// frame's flag says the attack is over, and reports the longest round trip.
const pinger = `
  const done = arguments[0];
  window.__attackOver = false;
  window.__pings = (async () => {
    let longest = 0, calls = 0;
    while (!window.__attackOver) {
      const start = performance.now();
      await window.__CALVEX_INTERNALS__.invoke('setup_package_version');
      longest = Math.max(longest, performance.now() - start);
      calls++;
    }
    return { longest, calls };
  })();
  done(true);`;

const collect = `
  const done = arguments[0];
  window.__attackOver = true;
  window.__pings.then(done, (e) => done({ error: String(e) }));`;

// In the framed page: the bodies are made first, so building them is not
// what is measured; then they are sent one after another.
const prepare = `
  const [mib, done] = arguments;
  window.__body = new Uint8Array(mib * 1024 * 1024).fill(0x5b);
  done(true);`;
const attack = `
  const [count, done] = arguments;
  (async () => {
    const statuses = [];
    for (let i = 0; i < count; i++) {
      const r = await fetch('ipc://localhost/plugin%3Aapp%7Cversion', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: window.__body,
      });
      statuses.push(r.status);
    }
    return statuses;
  })().then(done, (e) => done({ error: String(e) }));`;

const outside = await servePages({ '/erp': '<!doctype html><title>ERP</title><p>ERP web UI</p>' });
const display = await startDisplay();
const app = await launch({ program: programs.desktop, display, env: { CALVEX_LOCAL_ERP: undefined } });
const results = [];
try {
  await app.ready();
  await app.session.call('POST', '/timeouts', { script: 600000 });
  await app.session.executeAsync(
    `const [src, done] = arguments;
     const frame = document.createElement('iframe');
     frame.id = 'attacker';
     frame.src = src;
     frame.onload = () => done(true);
     document.body.appendChild(frame);`,
    `${outside.origin}/erp`,
  );
  const [frame] = await app.session.findAll('#attacker');
  if (!frame?.[ELEMENT]) throw new Error('no frame');
  const inFrame = async (script, ...args) => {
    await app.session.switchToFrame(frame);
    try {
      return await app.session.executeAsync(script, ...args);
    } finally {
      await app.session.switchToParent();
    }
  };

  const baseMiB = residentMiB(app.pid);
  // The floor: the same pings with nobody attacking, for as long as a round.
  await app.session.executeAsync(pinger);
  await sleep(2000);
  const floor = await app.session.executeAsync(collect);

  for (const mib of sizesMiB) {
    await inFrame(prepare, mib);
    await app.session.executeAsync(pinger);
    const cpuBefore = mainThreadCpuMs(app.pid);
    const statuses = await inFrame(attack, rounds);
    const mainThreadMs = mainThreadCpuMs(app.pid) - cpuBefore;
    const pings = await app.session.executeAsync(collect);
    await inFrame(`window.__body = null; arguments[0](true);`);
    results.push({ bodyMiB: mib, calls: rounds, statuses, longestMs: pings.longest, pings: pings.calls, mainThreadMs });
  }
  await sleep(2000);
  const afterMiB = residentMiB(app.pid);

  console.log(`floor (no attack): longest round trip ${floor.longest.toFixed(1)} ms over ${floor.calls} calls`);
  for (const r of results) {
    console.log(
      `${r.bodyMiB} MiB refused bodies x${r.calls} (status ${[...new Set(r.statuses)].join(',')}): ` +
        `longest round trip ${r.longestMs.toFixed(1)} ms over ${r.pings} calls (goal ≤ 50 ms), ` +
        `host UI thread busy ${r.mainThreadMs.toFixed(0)} ms in all`,
    );
  }
  console.log(
    `host memory: ${baseMiB.toFixed(1)} MiB before, ${afterMiB.toFixed(1)} MiB after ` +
      `(+${(afterMiB - baseMiB).toFixed(1)} MiB, goal ≤ 20 MiB)`,
  );
  if (values.json) {
    fs.writeFileSync(values.json, JSON.stringify({ floor, results, baseMiB, afterMiB }, null, 2));
  }
} finally {
  await app.stop();
  await display.stop();
  await outside.close();
}
