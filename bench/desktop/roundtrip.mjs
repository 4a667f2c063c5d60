// Page-to-host round trip: `setup_package_version` through the bridge (IPC
// scheme, access check, dispatcher, reply) against a bare echo over a custom
// scheme in the same web view. Reports the time per call and the ratio; the
// goal is a command at most 1.5 times the echo. No assertion: a report.
//
//   node bench/desktop/roundtrip.mjs [--calls N] [--rounds R] [--json out.json]
import fs from 'node:fs';
import { parseArgs } from 'node:util';

import { launch, startDisplay } from '../../tests/e2e/harness/program.mjs';

const { values } = parseArgs({
  options: {
    calls: { type: 'string', default: '1000' },
    rounds: { type: 'string', default: '7' },
    json: { type: 'string' },
  },
});
const calls = Number(values.calls);
const rounds = Number(values.rounds);
const program = process.env.CALVEX_DESKTOP_BENCH ?? 'build/bench/desktop/calvex-desktop-bench';

// Runs `calls` sequential calls of one kind in the page; the page's own clock
// times them, so the driver's overhead is not measured.
const loop = `
  const [kind, calls, done] = arguments;
  const command = () => window.__CALVEX_INTERNALS__.invoke('setup_package_version');
  const echo = () => fetch('echo://localhost/setup_package_version', {
      method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' },
    }).then((r) => r.json());
  const one = kind === 'command' ? command : echo;
  (async () => {
    const start = performance.now();
    for (let i = 0; i < calls; i++) await one();
    done((performance.now() - start) / calls);
  })().catch((e) => done({ error: String(e) }));`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const display = await startDisplay();
const app = await launch({ program, display });
try {
  await app.ready();
  const sample = await app.session.executeAsync(loop, 'echo', 1);
  if (typeof sample !== 'number') throw new Error(`echo scheme unavailable: ${JSON.stringify(sample)}`);
  await app.session.executeAsync(loop, 'command', 200); // warm-up
  await app.session.executeAsync(loop, 'echo', 200);

  const times = { command: [], echo: [] };
  for (let round = 0; round < rounds; round++) {
    // Alternate the order so drift hits both sides alike.
    const order = round % 2 ? ['echo', 'command'] : ['command', 'echo'];
    for (const kind of order) times[kind].push(await app.session.executeAsync(loop, kind, calls));
  }
  const result = {
    calls,
    rounds,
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
