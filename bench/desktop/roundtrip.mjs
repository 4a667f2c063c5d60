// Page-to-host round trip: `setup_package_version` through the bridge (IPC
// scheme, access check, dispatcher, reply) on the idle application page (a
// remembered instance's page in its frame, as a user sees it after the first
// start), against a bare echo over a custom scheme in a plain page of the same
// program (its second window, where no front end runs). Batches of each
// alternate, in the order flipped every pair; both are timed with the page's
// own clock (the driver is not measured). The same command in the plain page
// tells the host's share from the page's. Prints absolute times and the
// median of the paired ratios; the goals are a command of at most 1 ms and
// at most 1.5 times the echo. The engine's floor comes from the bare
// WebKitGTK program answering the same POST on its own scheme in its own page
// (bare_program.cpp --echo), launched once per round between the program's
// batches, the order flipped every round. A row of its own: the same command
// on the connect view while its decorations play (each batch starts with
// pointer movement, which keeps them playing), against the echo in the same
// launch (goal: at most 2 ms). A report, no assertion.
//
//   node bench/desktop/roundtrip.mjs [--batches N] [--rounds R] [--size CALLS] [--json out.json]
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import { parseArgs, promisify } from 'node:util';

import { launch, startDisplay } from '../../tests/e2e/harness/program.mjs';
import { startInstance } from './first_view.mjs';
import { bareArgs, binaries, median, tempDir } from './whole_program.mjs';

const { values } = parseArgs({
  options: {
    batches: { type: 'string', default: '60' },
    rounds: { type: 'string', default: '6' },
    size: { type: 'string', default: '50' },
    json: { type: 'string' },
  },
});
const batches = Number(values.batches);
const rounds = Number(values.rounds);
const size = Number(values.size);
const program = process.env.CALVEX_DESKTOP_BENCH ?? 'build/bench/desktop/calvex-desktop-bench';

// One batch of `size` calls; the page's clock is coarse, so a batch is timed
// as a whole and divided.
const batch = `
  const [kind, size, done] = arguments;
  const call = kind !== 'echo'
    ? () => window.__CALVEX_INTERNALS__.invoke('setup_package_version')
    : () => fetch('echo://localhost/setup_package_version', {
        method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' },
      }).then((r) => r.json());
  (async () => {
    const start = performance.now();
    for (let i = 0; i < size; i++) await call();
    done((performance.now() - start) / size);
  })().catch((e) => done({ error: String(e) }));`;

const display = await startDisplay();

// One launch of the bare program timing `count` batches of its echo.
async function bareEcho(count) {
  const env = { ...process.env, DISPLAY: display.display, WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
  delete env.WAYLAND_DISPLAY;
  const { stdout } = await promisify(execFile)(binaries.bare, [...bareArgs(), '--echo', `${count}:${size}`], {
    env,
    timeout: 600000,
  });
  const answer = JSON.parse(stdout.trim().split('\n').at(-1));
  if (answer.error) throw new Error(`bare echo failed: ${answer.error}`);
  return answer.perCall;
}

// As scripts/run.sh runs it on a virtual display.
const launchProgram = (profile) => launch({ program, display, profile, env: { WEBKIT_DISABLE_DMABUF_RENDERER: '1' } });

// The launch's batches, by kind: `command` in the main window, `echo` and
// `plainCommand` in the plain one. `before` runs in the main window first.
async function batchesOf(app, before = null) {
  await app.ready();
  await app.session.call('POST', '/timeouts', { script: 600000 });
  const handles = {};
  for (const handle of await app.session.windowHandles()) {
    await app.session.call('POST', '/window', { handle });
    const title = await app.session.title();
    handles[title === 'plain' ? 'echo' : 'command'] = handle;
  }
  handles.plainCommand = handles.echo;
  if (!handles.echo || !handles.command) throw new Error(`windows: ${JSON.stringify(handles)}`);
  return async (kind, calls) => {
    await app.session.call('POST', '/window', { handle: handles[kind] });
    if (kind === 'command' && before) await app.session.execute(before);
    const ms = await app.session.executeAsync(batch, kind, calls);
    if (ms?.error) throw new Error(`${kind} failed: ${ms.error}`);
    return ms;
  };
}

// The application page: the instance's address remembered, as after a first start.
const instance = await startInstance();
const profile = tempDir('calvex-bench-roundtrip-');
const seeding = await launchProgram(profile);
try {
  await seeding.ready();
  for (const handle of await seeding.session.windowHandles()) {
    await seeding.session.call('POST', '/window', { handle });
    if ((await seeding.session.title()) !== 'plain') break;
  }
  await seeding.session.execute('localStorage.setItem("instanceUrl", arguments[0]);', instance.origin);
} finally {
  await seeding.stop();
}
const framed = instance.pageRequested();
let result;
const app = await launchProgram(profile);
try {
  const time = await batchesOf(app);
  await framed;
  for (let i = 0; i < 4; i++) for (const kind of ['command', 'echo']) await time(kind, 50); // warm-up

  await bareEcho(4); // warm-up

  const times = { command: [], echo: [], plainCommand: [], bareEcho: [] };
  const perRound = Math.max(1, Math.round(batches / rounds));
  const roundMedians = [];
  const load = [os.loadavg()[0]];
  for (let r = 0; r < rounds; r++) {
    const program = async () => {
      const round = { command: [], echo: [] };
      for (let b = 0; b < perRound; b++) {
        for (const kind of b % 2 ? ['echo', 'command'] : ['command', 'echo']) {
          const ms = await time(kind, size);
          times[kind].push(ms);
          round[kind].push(ms);
        }
        times.plainCommand.push(await time('plainCommand', size));
      }
      return round;
    };
    let round, floor;
    if (r % 2) {
      floor = await bareEcho(perRound);
      round = await program();
    } else {
      round = await program();
      floor = await bareEcho(perRound);
    }
    times.bareEcho.push(...floor);
    roundMedians.push({ command: median(round.command), bareEcho: median(floor) });
  }
  load.push(os.loadavg()[0]);
  result = {
    calls: times.command.length * size,
    loadAverage: load,
    commandMicroseconds: median(times.command) * 1000,
    echoMicroseconds: median(times.echo) * 1000,
    plainCommandMicroseconds: median(times.plainCommand) * 1000,
    bareEchoMicroseconds: median(times.bareEcho) * 1000,
    ratio: median(times.command.map((c, i) => c / times.echo[i])),
    ratioToBare: median(roundMedians.map((m) => m.command / m.bareEcho)),
  };
  console.log(
    `setup_package_version on the application page: ${result.commandMicroseconds.toFixed(1)} µs/call (goal ≤ 1000), ` +
      `echo in a plain page of the program: ${result.echoMicroseconds.toFixed(1)} µs/call, ` +
      `median paired ratio ${result.ratio.toFixed(2)} (goal ≤ 1.5); ` +
      `the same command in the plain page: ${result.plainCommandMicroseconds.toFixed(1)} µs/call; ` +
      `bare WebKitGTK program's echo: ${result.bareEchoMicroseconds.toFixed(1)} µs/call, ` +
      `command ${result.ratioToBare.toFixed(2)} × that (median of ${rounds} rounds; ` +
      `load average ${load.map((l) => l.toFixed(1)).join(' → ')})`,
  );
} finally {
  await app.stop();
}

// The connect view while its decorations play, in a launch of its own (a fresh profile).
const playing = `
  window.dispatchEvent(new PointerEvent('pointermove', { clientX: 10, clientY: 10 }));
  if (document.documentElement.dataset.motion) throw new Error('the decorations rest');`;
const connectProfile = tempDir('calvex-bench-roundtrip-connect-');
const connect = await launchProgram(connectProfile);
try {
  const time = await batchesOf(connect, playing);
  for (let i = 0; i < 4; i++) for (const kind of ['command', 'echo']) await time(kind, 50); // warm-up
  const times = { command: [], echo: [] };
  const load = [os.loadavg()[0]];
  for (let b = 0; b < batches; b++) {
    for (const kind of b % 2 ? ['echo', 'command'] : ['command', 'echo']) times[kind].push(await time(kind, size));
  }
  load.push(os.loadavg()[0]);
  result.connectWhilePlaying = {
    calls: times.command.length * size,
    loadAverage: load,
    commandMicroseconds: median(times.command) * 1000,
    maxBatchMicroseconds: Math.max(...times.command) * 1000,
    echoMicroseconds: median(times.echo) * 1000,
  };
  const c = result.connectWhilePlaying;
  console.log(
    `setup_package_version on the connect view while its decorations play: ${c.commandMicroseconds.toFixed(1)} µs/call ` +
      `(goal ≤ 2000; slowest batch ${c.maxBatchMicroseconds.toFixed(1)} µs/call), echo in the plain page ` +
      `${c.echoMicroseconds.toFixed(1)} µs/call (load average ${load.map((l) => l.toFixed(1)).join(' → ')})`,
  );
  if (values.json) fs.writeFileSync(values.json, JSON.stringify(result, null, 2));
} finally {
  await connect.stop();
  await instance.close();
  for (const dir of [profile, connectProfile]) fs.rmSync(dir, { recursive: true, force: true });
  await display.stop();
}
