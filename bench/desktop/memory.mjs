// Memory of the whole process tree (the program and the web engine's web and
// network processes; proportional set size, so shared pages count once) of
// Calvex Desktop against the bare WebKitGTK program: at load-finished and
// after 5 s without input, in paired runs alternating which goes first.
// Prints the medians and the median of the paired differences (goal: at most
// 25 MiB over the bare program). A report, no assertion.
//
//   node bench/desktop/memory.mjs [--pairs N] [--idle-ms MS] [--json out.json]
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
};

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
  await measure('program');
  await measure('bare');
  const runs = { program: [], bare: [] };
  for (let i = 0; i < pairs; i++) {
    for (const who of i % 2 ? ['bare', 'program'] : ['program', 'bare']) runs[who].push(await measure(who));
  }
  const result = {};
  for (const when of ['atLoad', 'idle']) {
    const program = median(runs.program.map((r) => r[when].total));
    const bare = median(runs.bare.map((r) => r[when].total));
    const over = median(runs.program.map((r, i) => r[when].total - runs.bare[i][when].total));
    const ratio = median(runs.program.map((r, i) => r[when].total / runs.bare[i][when].total));
    result[when] = {
      programMiB: program,
      bareMiB: bare,
      overMiB: over,
      ratio,
      programByProcess: byProcess(runs.program, when),
      bareByProcess: byProcess(runs.bare, when),
    };
    const label = when === 'atLoad' ? 'at load' : `after ${idleMs / 1000} s idle`;
    const parts = (m) => Object.entries(m).map(([n, v]) => `${n} ${v.toFixed(1)}`).join(', ');
    console.log(
      `memory ${label} (${pairs} pairs, PSS of the tree): program ${fmt(program)}, bare ${fmt(bare)}, ` +
        `median paired difference +${fmt(over)} (goal ≤ +25 MiB), ratio ${ratio.toFixed(2)}\n` +
        `  program: ${parts(result[when].programByProcess)}\n  bare:    ${parts(result[when].bareByProcess)}`,
    );
  }
  writeJson(values.json, result);
} finally {
  await display.stop();
  for (const c of Object.values(contenders)) fs.rmSync(c.profile, { recursive: true, force: true });
}
