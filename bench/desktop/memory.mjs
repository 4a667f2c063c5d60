// Memory of the whole process tree (the program and the web engine's web and
// network processes; proportional set size, so shared pages count once) of
// Calvex Desktop in its connect and application views, beside the bare
// WebKitGTK program, the React floor (the bare program showing a page that
// loads React and renders one element, the least any React front end costs)
// and Debian's Chromium in app mode showing the same views (first_view.mjs):
// when the view is there (the bare programs: at load-finished) and after 10 s
// without input, in rounds that rotate which goes first. Prints the medians,
// the program's paired ratio to Chromium (goal: at most 0.5) and its paired
// difference to the bare program, for PSS and for the tree's private memory
// (USS), which other processes on the machine do not change. A report, no
// assertion.
//
// With --growth, the program's connect view alone, its decorations kept
// playing by a pointer moved over the window every second: PSS and USS of the
// tree every 2 s for --growth-s seconds, to see whether the growth levels off.
//
//   node bench/desktop/memory.mjs [--rounds N] [--idle-ms MS] [--json out.json]
//   node bench/desktop/memory.mjs --growth [--growth-s 40]
import os from 'node:os';
import { parseArgs } from 'node:util';

import { startDisplay } from '../../tests/e2e/harness/program.mjs';
import { prepareContenders } from './first_view.mjs';
import { startPaintProbe, windowRect } from './paint.mjs';
import { mainWindowSize, median, memoryMiB, sleep, writeJson } from './whole_program.mjs';

const { values } = parseArgs({
  options: {
    rounds: { type: 'string', default: '5' },
    'idle-ms': { type: 'string', default: '10000' },
    growth: { type: 'boolean', default: false },
    'growth-s': { type: 'string', default: '40' },
    json: { type: 'string' },
  },
});
const rounds = Number(values.rounds);
const idleMs = Number(values['idle-ms']);
const order = values.growth ? ['program connect'] : ['program connect', 'program application', 'bare', 'React floor', 'Chromium connect', 'Chromium application'];

const display = await startDisplay();
const { contenders, close } = await prepareContenders(display, order);

// The connect view's tree while its decorations play: samples every 2 s.
async function growth(seconds) {
  const probe = await startPaintProbe(display);
  const where = windowRect(display, mainWindowSize());
  const run = contenders['program connect'].start();
  try {
    await run.view();
    const shown = Date.now();
    const samples = [];
    for (let s = 2; s <= seconds; s += 2) {
      for (let k = 0; k < 2; k++) {
        // Input keeps the decorations playing; the pointer never rests.
        await probe.pointer(where.x + 200 + ((s * 2 + k) % 7) * 20, where.y + 300);
        await sleep(Math.max(0, shown + (s - 1 + k) * 1000 - Date.now()));
      }
      const m = memoryMiB(run.pid());
      samples.push({ s, pss: m.total, uss: m.private });
    }
    return samples;
  } finally {
    await run.stop();
    await probe.close();
  }
}

async function measure(name) {
  const run = contenders[name].start();
  try {
    await run.view();
    if (name.startsWith('program')) await run.loaded();
    const atView = memoryMiB(run.pid());
    await sleep(idleMs);
    return { atView, idle: memoryMiB(run.pid()) };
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
  if (values.growth) {
    await growth(4); // warm-up
    const load = [os.loadavg()[0]];
    const samples = await growth(Number(values['growth-s']));
    load.push(os.loadavg()[0]);
    console.log(
      `connect view, decorations playing (load average ${load.map((l) => l.toFixed(1)).join(' → ')}), MiB of the tree:\n` +
        samples.map((x) => `  ${String(x.s).padStart(3)} s  PSS ${x.pss.toFixed(1)}  USS ${x.uss.toFixed(1)}`).join('\n'),
    );
    writeJson(values.json, { loadAverage: load, samples });
    process.exitCode = 0;
  } else {
  for (const name of order) await measure(name); // warm-up
  const load = [os.loadavg()[0]];
  const runs = Object.fromEntries(order.map((n) => [n, []]));
  for (let i = 0; i < rounds; i++) {
    for (let k = 0; k < order.length; k++) {
      const name = order[(i + k) % order.length];
      runs[name].push(await measure(name));
    }
  }
  load.push(os.loadavg()[0]);
  const result = { rounds, idleMs, loadAverage: load };
  const total = (name, when) => runs[name].map((r) => r[when].total);
  const uss = (name, when) => median(runs[name].map((r) => r[when].private));
  for (const when of ['atView', 'idle']) {
    const medians = Object.fromEntries(order.map((n) => [n, median(total(n, when))]));
    const paired = (a, b, f) => median(total(a, when).map((x, i) => f(x, total(b, when)[i])));
    const entry = {
      medianMiB: medians,
      connectToChromium: paired('program connect', 'Chromium connect', (a, b) => a / b),
      applicationToChromium: paired('program application', 'Chromium application', (a, b) => a / b),
      connectOverBareMiB: paired('program connect', 'bare', (a, b) => a - b),
      applicationOverBareMiB: paired('program application', 'bare', (a, b) => a - b),
      byProcess: Object.fromEntries(order.map((n) => [n, byProcess(runs[n], when)])),
      privateMiB: Object.fromEntries(order.map((n) => [n, uss(n, when)])),
    };
    result[when] = entry;
    const label = when === 'atView' ? 'when the view is there' : `after ${idleMs / 1000} s idle`;
    const parts = (m) => Object.entries(m).map(([n, v]) => `${n} ${v.toFixed(1)}`).join(', ');
    console.log(
      `memory ${label} (${rounds} rounds, PSS of the tree, load average ${load.map((l) => l.toFixed(1)).join(' → ')}):\n` +
        `  connect view: program ${fmt(medians['program connect'])}, Chromium ${fmt(medians['Chromium connect'])}, ` +
        `${entry.connectToChromium.toFixed(2)} × Chromium (goal ≤ 0.5), +${fmt(entry.connectOverBareMiB)} over bare\n` +
        `  application view: program ${fmt(medians['program application'])}, Chromium ${fmt(medians['Chromium application'])}, ` +
        `${entry.applicationToChromium.toFixed(2)} × Chromium (goal ≤ 0.5), +${fmt(entry.applicationOverBareMiB)} over bare\n` +
        `  bare ${fmt(medians.bare)}, React floor ${fmt(medians['React floor'])}\n` +
        `  private (USS): ${order.map((n) => `${n} ${fmt(entry.privateMiB[n])}`).join(', ')}\n` +
        order.map((n) => `    ${n}: ${parts(entry.byProcess[n])}`).join('\n'),
    );
  }
  writeJson(values.json, result);
  }
} finally {
  await close();
  await display.stop();
}
