// Start to what the user waits for (first_view.mjs says how each moment is
// seen): the program's connect view and application view (remembered
// address), Debian's Chromium in app mode showing the same front end, and the
// bare WebKitGTK program's page, in rounds that rotate which goes first.
// The moments are the views painted on the screen (the paint probe reads the
// X server's pixels, the same way for all three); the requests the views make
// (the bare program's load-finished) are the second column. Prints medians and
// the medians of the paired ratios (goals: at most 0.85 × Chromium and at
// most 1.3 × the bare program). A report, no assertion.
//
//   node bench/desktop/start.mjs [--rounds N] [--json out.json]
import os from 'node:os';
import { parseArgs } from 'node:util';

import { startDisplay } from '../../tests/e2e/harness/program.mjs';
import { prepareContenders } from './first_view.mjs';
import { startPaintProbe } from './paint.mjs';
import { median, writeJson } from './whole_program.mjs';

const { values } = parseArgs({
  options: { rounds: { type: 'string', default: '15' }, json: { type: 'string' } },
});
const rounds = Number(values.rounds);
const names = ['program connect', 'program application', 'bare', 'Chromium connect', 'Chromium application'];

const display = await startDisplay();
const probe = await startPaintProbe(display);
const { contenders, close } = await prepareContenders(display, names, probe);

async function timeStart(name) {
  const run = contenders[name].start();
  try {
    const painted = await run.painted();
    const view = await run.view();
    const loaded = name.startsWith('program') ? await run.loaded() : undefined;
    return { painted, view, loaded };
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
  const of = (name, moment) => runs[name].map((r) => r[moment]);
  const ratio = (a, b, moment) => median(of(a, moment).map((x, i) => x / of(b, moment)[i]));
  const ratios = (moment) => ({
    connectToChromium: ratio('program connect', 'Chromium connect', moment),
    applicationToChromium: ratio('program application', 'Chromium application', moment),
    connectToBare: ratio('program connect', 'bare', moment),
    applicationToBare: ratio('program application', 'bare', moment),
  });
  const medians = (moment) => Object.fromEntries(names.map((n) => [n, median(of(n, moment))]));
  const result = {
    rounds,
    loadAverage: load,
    paintedMs: medians('painted'),
    requestedMs: medians('view'),
    programLoadedMs: {
      connect: median(of('program connect', 'loaded')),
      application: median(of('program application', 'loaded')),
    },
    ratios: { painted: ratios('painted'), requested: ratios('view') },
    runs,
  };
  const ms = (x) => `${x.toFixed(0)} ms`;
  const line = (view, program, chromium, key) => {
    const [p, r] = [result.ratios.painted, result.ratios.requested];
    return (
      `  ${view}: program ${ms(result.paintedMs[program])}, Chromium ${ms(result.paintedMs[chromium])}: ` +
      `${p[`${key}ToChromium`].toFixed(2)} × Chromium (goal ≤ 0.85), ${p[`${key}ToBare`].toFixed(2)} × bare (goal ≤ 1.3)\n` +
      `    requested: program ${ms(result.requestedMs[program])}, Chromium ${ms(result.requestedMs[chromium])}: ` +
      `${r[`${key}ToChromium`].toFixed(2)} × Chromium, ${r[`${key}ToBare`].toFixed(2)} × bare; ` +
      `program's load-finished ${ms(result.programLoadedMs[key])}`
    );
  };
  console.log(
    `start, spawn → view painted (${rounds} rounds, load average ${load.map((l) => l.toFixed(1)).join(' → ')}):\n` +
      `${line('connect view', 'program connect', 'Chromium connect', 'connect')}\n` +
      `${line('application view (framed page)', 'program application', 'Chromium application', 'application')}\n` +
      `  bare program: page painted ${ms(result.paintedMs.bare)}, load-finished ${ms(result.requestedMs.bare)}`,
  );
  writeJson(values.json, result);
} finally {
  await close();
  await probe.close();
  await display.stop();
}
