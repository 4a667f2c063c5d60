// The program started directly on a display without a render device (as a
// user starts it, no drawing switch in its environment) against the program
// started as scripts/run.sh starts it on a virtual display (the engine's
// shared-memory switch set): the CPU of the process tree while the connect
// view's decorations play (1.5 s to 5.5 s after the view was painted), and
// whether the view was painted at all. Pairs rotate which goes first. The
// goal: started directly it costs no more than under run.sh. A report, no
// assertion.
//
//   node bench/desktop/direct_start.mjs [--pairs N] [--json out.json]
import fs from 'node:fs';
import os from 'node:os';
import { parseArgs } from 'node:util';

import { startDisplay } from '../../tests/e2e/harness/program.mjs';
import { paintedBy } from './first_view.mjs';
import { startPaintProbe, windowRect } from './paint.mjs';
import { binaries, cpuSeconds, mainWindowSize, median, sleep, startProgram, tempDir, writeJson } from './whole_program.mjs';

const { values } = parseArgs({ options: { pairs: { type: 'string', default: '5' }, json: { type: 'string' } } });
const pairs = Number(values.pairs);
const display = await startDisplay();
const probe = await startPaintProbe(display);
const where = windowRect(display, mainWindowSize());
const ways = {
  direct: { WEBKIT_DISABLE_DMABUF_RENDERER: undefined },
  'as run.sh': { WEBKIT_DISABLE_DMABUF_RENDERER: '1' },
};

async function measure(way) {
  const profile = tempDir('calvex-bench-direct-');
  const { colour, tolerance, min, max, area } = paintedBy.connect;
  const painted = probe.until(colour, tolerance, min, max, area(where), 60000);
  const run = startProgram({ program: binaries.desktop, display, profile, env: ways[way] });
  try {
    const shown = (await painted) !== null;
    if (!shown) await run.loaded();
    await sleep(1500);
    const before = cpuSeconds(run.pid()).total;
    const at = process.hrtime.bigint();
    await sleep(4000);
    const cpu = ((cpuSeconds(run.pid()).total - before) / (Number(process.hrtime.bigint() - at) / 1e9)) * 100;
    return { painted: shown, cpu };
  } finally {
    await run.stop();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

try {
  const load = [os.loadavg()[0]];
  const runs = { direct: [], 'as run.sh': [] };
  for (let i = 0; i < pairs; i++) {
    for (const way of i % 2 ? ['as run.sh', 'direct'] : ['direct', 'as run.sh']) runs[way].push(await measure(way));
  }
  load.push(os.loadavg()[0]);
  const result = {
    pairs,
    loadAverage: load,
    cpuPercent: Object.fromEntries(Object.entries(runs).map(([w, r]) => [w, median(r.map((x) => x.cpu))])),
    painted: Object.fromEntries(Object.entries(runs).map(([w, r]) => [w, r.filter((x) => x.painted).length])),
    ratio: median(runs.direct.map((r, i) => r.cpu / runs['as run.sh'][i].cpu)),
    runs,
  };
  console.log(
    `started directly vs as run.sh starts it (${pairs} pairs, load average ${load.map((l) => l.toFixed(1)).join(' → ')}), ` +
      `CPU of the tree while the decorations play (share of one core): direct ${result.cpuPercent.direct.toFixed(1)} % ` +
      `(view painted in ${result.painted.direct} of ${pairs}), as run.sh ${result.cpuPercent['as run.sh'].toFixed(1)} % ` +
      `(painted in ${result.painted['as run.sh']} of ${pairs}): ${result.ratio.toFixed(2)} × (goal ≤ 1)`,
  );
  writeJson(values.json, result);
} finally {
  await probe.close();
  await display.stop();
}
