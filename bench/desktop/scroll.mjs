// Scrolling the framed instance as the user sees it: a wheel click → the first
// moved pixels of the framed page (read from the X server, paint_probe.cpp),
// and a steady scroll of 20 wheel clicks a second → the frames seen in the
// window and the CPU of the whole process tree meanwhile; for the program's
// application view and Debian's Chromium in app mode showing the same front
// end with the same remembered instance (erp_instance.mjs: a form above a
// table of 2,000 rows on 127.0.0.1). Rounds rotate which goes first. Prints
// medians and 90th percentiles, and the medians of the paired per-round
// ratios (goals: wheel → pixels at most 1.2 × Chromium, frames at least
// 0.9 × Chromium's, CPU at most Chromium's). A report, no assertion.
// CALVEX_BENCH_ONLY names two other contenders, the first measured against the
// second: 'bare instance,bare framed' is the engine's floor (first_view.mjs).
// CALVEX_BENCH_PROGRAM_ENV goes to the program and the bare contenders.
//
//   [CALVEX_BENCH_ONLY='A,B'] [CALVEX_BENCH_PROGRAM_ENV='{"NAME":"value"}'] [CALVEX_BENCH_VERBOSE=1]
//   node bench/desktop/scroll.mjs [--rounds N] [--clicks K] [--json out.json]
import { parseArgs } from 'node:util';

import { startDisplay } from '../../tests/e2e/harness/program.mjs';
import { startErpInstance } from './erp_instance.mjs';
import { prepareContenders } from './first_view.mjs';
import { startPaintProbe, windowRect } from './paint.mjs';
import { cpuSeconds, interleavedRounds, mainWindowSize, median, quantile, sleep, writeJson } from './whole_program.mjs';

const { values } = parseArgs({
  options: {
    rounds: { type: 'string', default: '5' },
    clicks: { type: 'string', default: '30' },
    json: { type: 'string' },
  },
});
const rounds = Number(values.rounds);
const clicks = Number(values.clicks);
const names = (process.env.CALVEX_BENCH_ONLY ?? 'program application,Chromium application').split(',');
const programEnv = JSON.parse(process.env.CALVEX_BENCH_PROGRAM_ENV ?? '{}');
const settleMs = 1500; // the frame's load, the update check and the entrance transitions end
const steadyMs = 3000;
const perSecond = 20;

const display = await startDisplay();
const probe = await startPaintProbe(display);
const instance = await startErpInstance();
const { contenders, close } = await prepareContenders(display, names, probe, { instance });
const where = windowRect(display, mainWindowSize());
// The table, well inside the frame (below the title bar and any browser bar,
// above the status bar): the pointer over it, a band of rows watched.
const pointerAt = { x: where.x + Math.round(where.w / 2), y: where.y + Math.round(where.h * 0.6) };
const watched = { x: where.x + 80, y: where.y + Math.round(where.h * 0.45), w: 480, h: 160 };

function cpuShare(pid) {
  const before = cpuSeconds(pid).total;
  const at = process.hrtime.bigint();
  return () => ((cpuSeconds(pid).total - before) / (Number(process.hrtime.bigint() - at) / 1e9)) * 100;
}

async function measure(name) {
  const run = /^(program|bare)/.test(name) ? contenders[name].start(programEnv) : contenders[name].start();
  try {
    await run.painted();
    await sleep(settleMs);
    await probe.pointer(pointerAt.x, pointerAt.y);
    await sleep(200);
    const latencies = await probe.wheel('down', clicks, watched);
    await sleep(300);
    const share = cpuShare(run.pid());
    const { frames, clicks: sent } = await probe.scroll('down', perSecond, steadyMs, watched);
    const cpu = share();
    const framesPerSecond = frames / (steadyMs / 1000);
    if (process.env.CALVEX_BENCH_VERBOSE) console.log(name, { cpu, framesPerSecond, sent, latencies });
    return { latencies, framesPerSecond, cpu };
  } finally {
    await run.stop();
  }
}


try {
  const { runs, load } = await interleavedRounds(names, rounds, measure);
  const [program, chromium] = names;
  const seen = (n) => runs[n].flatMap((r) => r.latencies).filter((ms) => ms >= 0);
  const missed = Object.fromEntries(names.map((n) => [n, runs[n].flatMap((r) => r.latencies).filter((ms) => ms < 0).length]));
  const roundMedian = (n, i) => median(runs[n][i].latencies.filter((ms) => ms >= 0));
  const paired = (ratio) => median(runs[program].map((_, i) => ratio(i)).filter(Number.isFinite));
  const result = {
    rounds,
    clicksPerRound: clicks,
    loadAverage: load,
    wheelToPixelsMs: Object.fromEntries(names.map((n) => [n, { median: median(seen(n)), p90: quantile(seen(n), 0.9) }])),
    missedClicks: missed,
    wheelRatioToChromium: paired((i) => roundMedian(program, i) / roundMedian(chromium, i)),
    framesPerSecond: Object.fromEntries(names.map((n) => [n, median(runs[n].map((r) => r.framesPerSecond))])),
    framesRatioToChromium: paired((i) => runs[program][i].framesPerSecond / runs[chromium][i].framesPerSecond),
    cpuPercent: Object.fromEntries(names.map((n) => [n, median(runs[n].map((r) => r.cpu))])),
    cpuRatioToChromium: paired((i) => runs[program][i].cpu / runs[chromium][i].cpu),
    runs,
  };
  writeJson(values.json, result);
  const w = result.wheelToPixelsMs;
  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(
    `scrolling the framed page (${rounds} rounds of ${clicks} wheel clicks, then ${steadyMs / 1000} s at ${perSecond} a second; ` +
      `load average ${load.map((l) => l.toFixed(1)).join(' → ')}):\n` +
      `  wheel → moved pixels: ${program} ${ms(w[program].median)} (p90 ${ms(w[program].p90)}), ` +
      `${chromium} ${ms(w[chromium].median)} (p90 ${ms(w[chromium].p90)}): ${result.wheelRatioToChromium.toFixed(2)} × (goal ≤ 1.2 × Chromium)` +
      (Object.values(missed).some(Boolean) ? `; clicks without a change in 2 s: ${JSON.stringify(missed)}` : '') +
      `\n  steady scroll: frames seen a second: ${program} ${result.framesPerSecond[program].toFixed(1)}, ` +
      `${chromium} ${result.framesPerSecond[chromium].toFixed(1)}: ${result.framesRatioToChromium.toFixed(2)} × (goal ≥ 0.9); ` +
      `tree CPU: ${program} ${result.cpuPercent[program].toFixed(1)} %, ${chromium} ${result.cpuPercent[chromium].toFixed(1)} %: ` +
      `${result.cpuRatioToChromium.toFixed(2)} × (goal ≤ 1)`,
  );
} finally {
  await close();
  await probe.close();
  await display.stop();
}
