// Memory of the whole process tree (the program and the web engine's web and
// network processes; proportional set size, so shared pages count once) of
// Calvex Desktop against the bare WebKitGTK program: at load-finished and
// after 5 s without input, in runs that rotate which goes first. Beside them
// the React floor: the bare program showing a page that loads React and
// renders one element, the least any React front end costs. Prints the
// medians and the median of the paired differences (goal: at most 25 MiB
// over the bare program). A report, no assertion.
//
//   node bench/desktop/memory.mjs [--pairs ROUNDS] [--idle-ms MS] [--json out.json]
import fs from 'node:fs';
import { parseArgs } from 'node:util';

import { startDisplay } from '../../tests/e2e/harness/program.mjs';
import { bareArgs, binaries, median, memoryMiB, sleep, startProgram, tempDir, writeJson } from './whole_program.mjs';

const { values } = parseArgs({
  options: {
    pairs: { type: 'string', default: '5' },
    'idle-ms': { type: 'string', default: '5000' },
    json: { type: 'string' },
  },
});
const pairs = Number(values.pairs);
const idleMs = Number(values['idle-ms']);

const display = await startDisplay();
const contenders = {
  program: { program: binaries.desktop, args: [], profile: tempDir('calvex-bench-program-') },
  bare: { program: binaries.bare, args: bareArgs({ stay: true }), profile: tempDir('calvex-bench-bare-') },
  react: {
    program: binaries.bare,
    args: [...bareArgs({ stay: true }), '--page-dir', binaries.reactFloor],
    profile: tempDir('calvex-bench-react-'),
  },
};
const order = ['program', 'bare', 'react'];

async function measure(who) {
  const run = startProgram({ ...contenders[who], display });
  try {
    await run.loaded();
    const atLoad = memoryMiB(run.pid());
    await sleep(idleMs);
    return { atLoad, idle: memoryMiB(run.pid()) };
  } finally {
    await run.stop();
  }
}

const fmt = (mib) => `${mib.toFixed(1)} MiB`;
const byProcess = (samples, when) => {
  const names = new Set(samples.flatMap((s) => Object.keys(s[when].byProcess)));
  return Object.fromEntries([...names].map((n) => [n, median(samples.map((s) => s[when].byProcess[n] ?? 0))]));
};

try {
  for (const who of order) await measure(who); // warm-up
  const runs = { program: [], bare: [], react: [] };
  for (let i = 0; i < pairs; i++) {
    for (let k = 0; k < order.length; k++) {
      const who = order[(i + k) % order.length];
      runs[who].push(await measure(who));
    }
  }
  const result = {};
  for (const when of ['atLoad', 'idle']) {
    const program = median(runs.program.map((r) => r[when].total));
    const bare = median(runs.bare.map((r) => r[when].total));
    const over = median(runs.program.map((r, i) => r[when].total - runs.bare[i][when].total));
    const ratio = median(runs.program.map((r, i) => r[when].total / runs.bare[i][when].total));
    const react = median(runs.react.map((r) => r[when].total));
    const reactOver = median(runs.react.map((r, i) => r[when].total - runs.bare[i][when].total));
    result[when] = {
      programMiB: program,
      bareMiB: bare,
      overMiB: over,
      ratio,
      reactFloorMiB: react,
      reactFloorOverMiB: reactOver,
      programByProcess: byProcess(runs.program, when),
      bareByProcess: byProcess(runs.bare, when),
      reactFloorByProcess: byProcess(runs.react, when),
    };
    const label = when === 'atLoad' ? 'at load' : `after ${idleMs / 1000} s idle`;
    const parts = (m) => Object.entries(m).map(([n, v]) => `${n} ${v.toFixed(1)}`).join(', ');
    console.log(
      `memory ${label} (${pairs} rounds, PSS of the tree): program ${fmt(program)}, bare ${fmt(bare)}, ` +
        `median paired difference +${fmt(over)} (goal ≤ +25 MiB), ratio ${ratio.toFixed(2)}; ` +
        `React floor ${fmt(react)} (+${fmt(reactOver)} over bare)\n` +
        `  program: ${parts(result[when].programByProcess)}\n  bare:    ${parts(result[when].bareByProcess)}\n` +
        `  React floor: ${parts(result[when].reactFloorByProcess)}`,
    );
  }
  writeJson(values.json, result);
} finally {
  await display.stop();
  for (const c of Object.values(contenders)) fs.rmSync(c.profile, { recursive: true, force: true });
}
