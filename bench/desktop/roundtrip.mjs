// Page-to-host round trip: `setup_package_version` through the bridge (IPC
// scheme, access check, dispatcher, reply) against a bare echo over a custom
// scheme in the same web view. Reports the time per call and the ratio; the
// goal is a command at most 1.5 times the echo. No assertion: a report.
//
//   node bench/desktop/roundtrip.mjs [--batches N] [--size CALLS] [--json out.json]
import fs from 'node:fs';
import { parseArgs } from 'node:util';

import { launch, startDisplay } from '../../tests/e2e/harness/program.mjs';

const { values } = parseArgs({
  options: {
    batches: { type: 'string', default: '60' },
    size: { type: 'string', default: '50' },
    json: { type: 'string' },
  },
});
const batches = Number(values.batches);
const size = Number(values.size);
const program = process.env.CALVEX_DESKTOP_BENCH ?? 'build/bench/desktop/calvex-desktop-bench';

// Times `batches` pairs of a batch of command calls and a batch of echo
// calls, alternating which goes first, with the page's own clock (the driver
// is not measured). The page's clock is coarse (a millisecond), so calls are
// timed in batches; pairing keeps both sides under the same load, and the
// median batch of each side is reported.
const loop = `
  const [batches, size, done] = arguments;
  const kinds = {
    command: () => window.__CALVEX_INTERNALS__.invoke('setup_package_version'),
    echo: () => fetch('echo://localhost/setup_package_version', {
        method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' },
      }).then((r) => r.json()),
  };
  const times = { command: [], echo: [] };
  (async () => {
    for (let b = 0; b < batches; b++) {
      for (const kind of b % 2 ? ['echo', 'command'] : ['command', 'echo']) {
        const start = performance.now();
        for (let i = 0; i < size; i++) await kinds[kind]();
        times[kind].push((performance.now() - start) / size);
      }
    }
    done(times);
  })().catch((e) => done({ error: String(e) }));`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const display = await startDisplay();
const app = await launch({ program, display });
try {
  await app.ready();
  await app.session.call('POST', '/timeouts', { script: 600000 });
  const warm = await app.session.executeAsync(loop, 4, 50);
  if (warm.error) throw new Error(`round trip failed: ${warm.error}`);
  const times = await app.session.executeAsync(loop, batches, size);
  const result = {
    calls: batches * size,
    commandMicroseconds: median(times.command) * 1000,
    echoMicroseconds: median(times.echo) * 1000,
  };
  result.ratio = result.commandMicroseconds / result.echoMicroseconds;
  console.log(
    `setup_package_version: ${result.commandMicroseconds.toFixed(1)} µs/call, ` +
      `bare echo: ${result.echoMicroseconds.toFixed(1)} µs/call, ratio ${result.ratio.toFixed(2)} (goal ≤ 1.5)`,
  );
  if (values.json) fs.writeFileSync(values.json, JSON.stringify(result, null, 2));
} finally {
  await app.stop();
  await display.stop();
}
