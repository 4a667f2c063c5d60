// Start to what the user waits for (first_view.mjs says how each moment is
// seen): the program's connect view and application view (remembered
// address), Debian's Chromium in app mode showing the same front end, and the
// bare WebKitGTK program's spawn to load-finished, in rounds that rotate
// which goes first. Prints medians and the medians of the paired ratios
// (goals: at most 0.85 × Chromium and at most 1.3 × the bare program). The
// program's own load-finished is printed beside them: it comes before the
// front end has rendered anything. A report, no assertion.
//
//   node bench/desktop/start.mjs [--rounds N] [--json out.json]
import os from 'node:os';
import { parseArgs } from 'node:util';

import { startDisplay } from '../../tests/e2e/harness/program.mjs';
import { prepareContenders } from './first_view.mjs';
import { median, writeJson } from './whole_program.mjs';

const { values } = parseArgs({
  options: { rounds: { type: 'string', default: '15' }, json: { type: 'string' } },
});
const rounds = Number(values.rounds);
const names = ['program connect', 'program application', 'bare', 'Chromium connect', 'Chromium application'];

const display = await startDisplay();
const { contenders, close } = await prepareContenders(display, names);

async function timeStart(name) {
  const run = contenders[name].start();
  try {
    const view = await run.view();
    const loaded = name.startsWith('program') ? await run.loaded() : undefined;
    return { view, loaded };
  } finally {
    await run.stop();
  }
}

try {
  for (const name of names) await timeStart(name); // profiles made, files in the page cache
  const load = [os.loadavg()[0]];
  const runs = Object.fromEntries(names.map((n) => [n, []]));
  for (let i = 0; i < rounds; i++) {
    for (let k = 0; k < names.length; k++) {
      const name = names[(i + k) % names.length];
      runs[name].push(await timeStart(name));
    }
  }
  load.push(os.loadavg()[0]);
  const views = (name) => runs[name].map((r) => r.view);
  const ratio = (a, b) => median(views(a).map((x, i) => x / views(b)[i]));
  const result = {
    rounds,
    loadAverage: load,
    medianMs: Object.fromEntries(names.map((n) => [n, median(views(n))])),
    programLoadedMs: {
      connect: median(runs['program connect'].map((r) => r.loaded)),
      application: median(runs['program application'].map((r) => r.loaded)),
    },
    ratios: {
      connectToChromium: ratio('program connect', 'Chromium connect'),
      applicationToChromium: ratio('program application', 'Chromium application'),
      connectToBare: ratio('program connect', 'bare'),
      applicationToBare: ratio('program application', 'bare'),
    },
    runs,
  };
  const ms = (n) => `${result.medianMs[n].toFixed(0)} ms`;
  const r = result.ratios;
  console.log(
    `start (${rounds} rounds, load average ${load.map((l) => l.toFixed(1)).join(' → ')}):\n` +
      `  connect view:     program ${ms('program connect')} (load-finished ${result.programLoadedMs.connect.toFixed(0)} ms), ` +
      `Chromium ${ms('Chromium connect')}: ${r.connectToChromium.toFixed(2)} × Chromium (goal ≤ 0.85), ` +
      `${r.connectToBare.toFixed(2)} × bare (goal ≤ 1.3)\n` +
      `  application view: program ${ms('program application')} (load-finished ${result.programLoadedMs.application.toFixed(0)} ms), ` +
      `Chromium ${ms('Chromium application')}: ${r.applicationToChromium.toFixed(2)} × Chromium (goal ≤ 0.85), ` +
      `${r.applicationToBare.toFixed(2)} × bare (goal ≤ 1.3)\n` +
      `  bare program, spawn to load-finished: ${ms('bare')}`,
  );
  writeJson(values.json, result);
} finally {
  await close();
  await display.stop();
}
