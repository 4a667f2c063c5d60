// Reloads of the application page without WebDriver: the preloaded observer
// reloads the program's web view a while after each load has finished (long
// enough for the page's start: its boot-status call, its subscription, its
// frame), and the UI process's memory (anonymous pages and proportional set
// size of the program's own process) is read at the first load and every few
// hundred reloads. Prints the growth over the first and the second half
// (goal: the second half's anonymous growth under 64 KiB). A report, no
// assertion.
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
const { contenders, instance, close } = await prepareContenders(display, ['program application']);
const run = contenders['program application'].start({ CALVEX_PROBE_RELOAD_MS: values['delay-ms'] });
const load = [os.loadavg()[0]];
try {
  await run.loaded();
  const firstRequests = instance.pageRequests();
  await sleep(Number(values['delay-ms']) / 2);
  const samples = [{ reloads: 0, ...processKiB(run.pid()) }];
  for (let n = every; n <= reloads; n += every) {
    await waitFor(() => run.count('reloaded') >= n, { timeout: 600000, interval: 50, what: `reload ${n}` });
    samples.push({ reloads: n, ...processKiB(run.pid()) });
  }
  load.push(os.loadavg()[0]);
  const at = (n) => samples.find((s) => s.reloads === n) ?? samples.at(-1);
  const half = Math.floor(reloads / 2 / every) * every;
  const growth = (from, to, key) => at(to)[key] - at(from)[key];
  const result = {
    reloads,
    delayMs: Number(values['delay-ms']),
    framesRequested: instance.pageRequests() - firstRequests,
    loadAverage: load,
    firstHalfKiB: { anonymous: growth(0, half, 'anonymous'), pss: growth(0, half, 'pss') },
    secondHalfKiB: { anonymous: growth(half, reloads, 'anonymous'), pss: growth(half, reloads, 'pss') },
    samples,
  };
  const kib = (n) => `${n >= 0 ? '+' : ''}${n} KiB`;
  console.log(
    `${reloads} reloads of the application page (${result.framesRequested} frames requested, load average ` +
      `${load.map((l) => l.toFixed(1)).join(' → ')}): UI process anonymous memory ` +
      `${samples[0].anonymous} KiB at the first load, ${kib(result.firstHalfKiB.anonymous)} over the first ${half}, ` +
      `${kib(result.secondHalfKiB.anonymous)} over the next ${reloads - half} (goal < 64 KiB); ` +
      `PSS ${kib(result.firstHalfKiB.pss)} / ${kib(result.secondHalfKiB.pss)}\n` +
      `  anonymous KiB by reloads: ${samples.map((s) => `${s.reloads}: ${s.anonymous}`).join(', ')}`,
  );
  writeJson(values.json, result);
} finally {
  await run.stop();
  await close();
  await display.stop();
}
