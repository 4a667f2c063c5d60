// Start to page loaded: Calvex Desktop against the bare WebKitGTK program,
// without and with a session bus (dbus-run-session), in paired runs that
// alternate which goes first. Time is from the spawn to the first page's
// load-finished as the preloaded observer sees it. Prints absolute medians
// and the median of the paired ratios (goal: at most 1.10). A report, no
// assertion.
//
//   node bench/desktop/start.mjs [--pairs N] [--json out.json]
import fs from 'node:fs';
import { parseArgs } from 'node:util';

import { startDisplay } from '../../tests/e2e/harness/program.mjs';
import { bareArgs, binaries, median, startProgram, tempDir, writeJson } from './whole_program.mjs';

const { values } = parseArgs({
  options: { pairs: { type: 'string', default: '15' }, json: { type: 'string' } },
});
const pairs = Number(values.pairs);

const display = await startDisplay();
const contenders = {
  program: { program: binaries.desktop, args: [], profile: tempDir('calvex-bench-program-') },
  bare: { program: binaries.bare, args: bareArgs({ stay: true }), profile: tempDir('calvex-bench-bare-') },
};

async function timeStart(who, bus) {
  const run = startProgram({ ...contenders[who], display, bus });
  try {
    const committed = await run.committed();
    const loaded = await run.loaded();
    return { committed, loaded, cpu: run.cpuAt('loaded') };
  } finally {
    await run.stop();
  }
}

const result = {};
try {
  for (const bus of [false, true]) {
    // One discarded start each: profile folders made, files in the page cache.
    await timeStart('program', bus);
    await timeStart('bare', bus);
    const runs = { program: [], bare: [] };
    for (let i = 0; i < pairs; i++) {
      for (const who of i % 2 ? ['bare', 'program'] : ['program', 'bare']) runs[who].push(await timeStart(who, bus));
    }
    const ratios = runs.program.map((p, i) => p.loaded / runs.bare[i].loaded);
    const mode = bus ? 'session bus' : 'no session bus';
    result[bus ? 'bus' : 'noBus'] = {
      programMs: median(runs.program.map((r) => r.loaded)),
      programCommittedMs: median(runs.program.map((r) => r.committed)),
      bareMs: median(runs.bare.map((r) => r.loaded)),
      ratio: median(ratios),
      programCpuMs: median(runs.program.map((r) => r.cpu)),
      bareCpuMs: median(runs.bare.map((r) => r.cpu)),
      runs,
    };
    const r = result[bus ? 'bus' : 'noBus'];
    console.log(
      `start to page loaded (${mode}, ${pairs} pairs): program ${r.programMs.toFixed(1)} ms ` +
        `(committed ${r.programCommittedMs.toFixed(1)} ms), bare ${r.bareMs.toFixed(1)} ms, ` +
        `median paired ratio ${r.ratio.toFixed(3)} (goal ≤ 1.10); ` +
        `CPU of the program's own process until then: ${r.programCpuMs.toFixed(1)} ms, bare ${r.bareCpuMs.toFixed(1)} ms`,
    );
  }
  writeJson(values.json, result);
} finally {
  await display.stop();
  for (const c of Object.values(contenders)) fs.rmSync(c.profile, { recursive: true, force: true });
}
