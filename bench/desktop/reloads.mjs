// Reloads of the application page without WebDriver: the preloaded observer
// reloads the program's web view a while after each load has finished (long
// enough for the page's start: its boot-status call, its subscription, its
// frame), and the UI process's memory (anonymous pages and proportional set
// size of the program's own process) is read at the first load and every few
// hundred reloads. Then the same for the bare WebKitGTK program reloading the
// React floor page, the engine's own share. Prints the growth over the first
// and the second half (goal: the program's second half's anonymous growth
// under 64 KiB). A report, no assertion.
//
//   node bench/desktop/reloads.mjs [--reloads N] [--delay-ms MS] [--json out.json]
import fs from 'node:fs';
import os from 'node:os';
import { parseArgs } from 'node:util';

import { startDisplay } from '../../tests/e2e/harness/program.mjs';
import { prepareContenders } from './first_view.mjs';
import { sleep, waitFor, writeJson } from './whole_program.mjs';

const { values } = parseArgs({
  options: {
    reloads: { type: 'string', default: '2000' },
    'delay-ms': { type: 'string', default: '500' },
    every: { type: 'string', default: '250' },
    json: { type: 'string' },
  },
});
const reloads = Number(values.reloads);
const every = Number(values.every);

// Anonymous memory and PSS of one process, KiB.
function processKiB(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)[1]);
  return { anonymous: field('Anonymous'), pss: field('Pss') };
}

const display = await startDisplay();
const { contenders, instance, close } = await prepareContenders(display, ['program application', 'React floor']);
const load = [os.loadavg()[0]];
const kib = (n) => `${n >= 0 ? '+' : ''}${n} KiB`;

// Reloads one contender's page and samples its own process.
async function reload(name) {
  const run = contenders[name].start({ CALVEX_PROBE_RELOAD_MS: values['delay-ms'] });
  try {
    await run.loaded();
    const firstRequests = instance.pageRequests();
    await sleep(Number(values['delay-ms']) / 2);
    const samples = [{ reloads: 0, ...processKiB(run.pid()) }];
    for (let n = every; n <= reloads; n += every) {
      await waitFor(() => run.count('reloaded') >= n, { timeout: 600000, interval: 50, what: `reload ${n}` });
      samples.push({ reloads: n, ...processKiB(run.pid()) });
    }
    const at = (n) => samples.find((s) => s.reloads === n) ?? samples.at(-1);
    const half = Math.floor(reloads / 2 / every) * every;
    const growth = (from, to, key) => at(to)[key] - at(from)[key];
    const result = {
      half,
      framesRequested: instance.pageRequests() - firstRequests,
      firstHalfKiB: { anonymous: growth(0, half, 'anonymous'), pss: growth(0, half, 'pss') },
      secondHalfKiB: { anonymous: growth(half, reloads, 'anonymous'), pss: growth(half, reloads, 'pss') },
      samples,
    };
    console.log(
      `${name}, ${reloads} reloads${name.startsWith('program') ? ` (${result.framesRequested} frames requested)` : ''}: ` +
        `anonymous memory of its own process ${samples[0].anonymous} KiB at the first load, ` +
        `${kib(result.firstHalfKiB.anonymous)} over the first ${half}, ` +
        `${kib(result.secondHalfKiB.anonymous)} over the next ${reloads - half}; ` +
        `PSS ${kib(result.firstHalfKiB.pss)} / ${kib(result.secondHalfKiB.pss)}\n` +
        `  anonymous KiB by reloads: ${samples.map((s) => `${s.reloads}: ${s.anonymous}`).join(', ')}`,
    );
    return result;
  } finally {
    await run.stop();
  }
}

try {
  const program = await reload('program application');
  const floor = await reload('React floor');
  load.push(os.loadavg()[0]);
  console.log(
    `the program's UI process grew ${kib(program.secondHalfKiB.anonymous)} over the second half (goal < 64 KiB), ` +
      `the bare program's ${kib(floor.secondHalfKiB.anonymous)} (load average ${load.map((l) => l.toFixed(1)).join(' → ')})`,
  );
  writeJson(values.json, { reloads, delayMs: Number(values['delay-ms']), loadAverage: load, program, floor });
} finally {
  await close();
  await display.stop();
}
