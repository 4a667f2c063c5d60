// Typing as the user sees it, and what the connect view's decorations cost
// while they play: key press → the glyph painted in the address field, read
// from the X server's pixels (paint_probe.cpp), for the program's connect
// view, Debian's Chromium in app mode showing the same front end, and a plain
// text field in the bare WebKitGTK program; and the CPU of each process tree
// and the frames seen in its window (changes of the pixels) from 1.5 s to 5.5 s
// after the view was painted, while the decorations play
// (they play for 10 s after the view shows and after each input, so all the
// time someone types). Rounds rotate which goes first. Prints the medians
// and 90th percentiles of the key latencies, the medians of the paired
// per-round ratios (goals: at most 0.75 × Chromium and at most 25 ms; CPU at
// most Chromium's). A report, no assertion.
//
//   [CALVEX_BENCH_ONLY=program,Chromium,bare] [CALVEX_BENCH_VERBOSE=1] [CALVEX_BENCH_PROGRAM_ENV='{"NAME":"value"}']
//   node bench/desktop/typing.mjs [--rounds N] [--keys K] [--json out.json]
import fs from 'node:fs';
import { parseArgs } from 'node:util';

import { startDisplay } from '../../tests/e2e/harness/program.mjs';
import { serveFrontEnd, startChromium } from './chromium_app.mjs';
import { clearField, findAddressField } from './connect_form.mjs';
import { paintedBy, webDist } from './first_view.mjs';
import { startPaintProbe, windowRect } from './paint.mjs';
import { bareArgs, binaries, cpuSeconds, interleavedRounds, mainWindowSize, median, quantile, sleep, startProgram, tempDir, writeJson } from './whole_program.mjs';

const { values } = parseArgs({
  options: {
    rounds: { type: 'string', default: '7' },
    keys: { type: 'string', default: '40' },
    json: { type: 'string' },
  },
});
const rounds = Number(values.rounds);
const keys = Number(values.keys);
const names = (process.env.CALVEX_BENCH_ONLY ?? 'program,Chromium,bare').split(',');
// Extra environment for the program alone, e.g. '{"WEBKIT_SKIA_CPU_PAINTING_THREADS":"2"}'.
const programEnv = JSON.parse(process.env.CALVEX_BENCH_PROGRAM_ENV ?? '{}');
const settleMs = 1500; // the view's entrance transitions end
const cpuMs = 4000;

const display = await startDisplay();
const probe = await startPaintProbe(display);
const frontEnd = await serveFrontEnd(webDist);
const size = mainWindowSize();
const where = windowRect(display, size);
const dirs = Object.fromEntries(names.map((n) => [n, tempDir(`calvex-bench-typing-${n}-`)]));

function start(name) {
  const { colour, tolerance, min, max, area } = paintedBy.connect;
  const painted = name === 'bare' ? null : probe.until(colour, tolerance, min, max, area(where));
  if (name === 'Chromium') {
    const run = startChromium({ url: `${frontEnd.origin}/`, display, profile: dirs[name], ...size, position: where });
    return {
      ...run,
      async painted() {
        const at = await painted;
        if (at === null) throw new Error(`Chromium's connect view was not painted in time:\n${run.log()}`);
        return Number(at - run.started) / 1e6;
      },
    };
  }
  const run =
    name === 'program'
      ? startProgram({ program: binaries.desktop, display, profile: dirs[name], env: programEnv })
      : startProgram({ program: binaries.bare, args: [...bareArgs({ stay: true }), '--input'], display, profile: dirs[name] });
  const since = (at) => {
    if (at === null) throw new Error(`${name}: its connect view was not painted in time:\n${run.log()}`);
    return Number(at - run.started) / 1e6;
  };
  return { ...run, painted: () => (painted ? painted.then(since) : run.loaded()) };
}

function cpuShare(pid) {
  const before = cpuSeconds(pid).total;
  const at = process.hrtime.bigint();
  return () => ((cpuSeconds(pid).total - before) / (Number(process.hrtime.bigint() - at) / 1e9)) * 100;
}

async function measure(name) {
  const run = start(name);
  try {
    const painted = await run.painted();
    await sleep(settleMs);
    const share = cpuShare(run.pid());
    // The decorations' frames the user sees, on a strip across the window's middle that
    // crosses the card's border on both sides (a small grab leaves the X server free).
    const strip = { x: where.x, y: where.y + Math.round(where.h / 2), w: where.w, h: 8 };
    const frames = await probe.frames(strip, cpuMs);
    const cpu = share();
    const field = await findAddressField(probe, where);
    await clearField(probe);
    const latencies = [];
    for (let typed = 0; typed < keys; typed += 20) {
      latencies.push(...(await probe.type('w', Math.min(20, keys - typed), field)));
      await clearField(probe);
    }
    const framesPerSecond = frames / (cpuMs / 1000);
    if (process.env.CALVEX_BENCH_VERBOSE) console.log(name, { painted, cpu, framesPerSecond, field, latencies });
    return { painted, cpu, framesPerSecond, latencies };
  } finally {
    await run.stop();
  }
}


try {
  const { runs, load } = await interleavedRounds(names, rounds, measure);
  const all = (n) => runs[n].flatMap((r) => r.latencies);
  const missed = Object.fromEntries(names.map((n) => [n, all(n).filter((ms) => ms < 0).length]));
  const seen = (n) => all(n).filter((ms) => ms >= 0);
  // Per-round ratios of the program to Chromium, when both ran.
  const paired = (ratio) =>
    runs.program && runs.Chromium ? median(runs.program.map((_, i) => ratio(i)).filter(Number.isFinite)) : NaN;
  const roundMedian = (n, i) => median(runs[n][i].latencies.filter((ms) => ms >= 0));
  const result = {
    rounds,
    keysPerRound: keys,
    loadAverage: load,
    keyToGlyphMs: Object.fromEntries(names.map((n) => [n, { median: median(seen(n)), p90: quantile(seen(n), 0.9) }])),
    missedKeys: missed,
    keyRatioToChromium: paired((i) => roundMedian('program', i) / roundMedian('Chromium', i)),
    cpuPercent: Object.fromEntries(names.map((n) => [n, median(runs[n].map((r) => r.cpu))])),
    cpuRatioToChromium: paired((i) => runs.program[i].cpu / runs.Chromium[i].cpu),
    framesPerSecond: Object.fromEntries(names.map((n) => [n, median(runs[n].map((r) => r.framesPerSecond))])),
    runs,
  };
  writeJson(values.json, result);
  const k = result.keyToGlyphMs;
  const ms = (x) => (x === undefined ? 'none seen' : `${x.toFixed(1)} ms`);
  if (names.length < 3) {
    console.log(
      JSON.stringify({
        keyToGlyphMs: result.keyToGlyphMs,
        cpuPercent: result.cpuPercent,
        framesPerSecond: result.framesPerSecond,
        loadAverage: load,
      }),
    );
  } else
  console.log(
    `typing into the address field, key → glyph painted (${rounds} rounds of ${keys} keys, ` +
      `load average ${load.map((l) => l.toFixed(1)).join(' → ')}):\n` +
      `  program ${ms(k.program.median)} (p90 ${ms(k.program.p90)}), Chromium ${ms(k.Chromium.median)} ` +
      `(p90 ${ms(k.Chromium.p90)}), bare program's plain field ${ms(k.bare.median)} (p90 ${ms(k.bare.p90)}): ` +
      `${result.keyRatioToChromium.toFixed(2)} × Chromium (goal ≤ 0.75 and ≤ 25 ms)` +
      (Object.values(missed).some(Boolean) ? `; keys without a glyph in 2 s: ${JSON.stringify(missed)}` : '') +
      `\nCPU of the tree while the connect view's decorations play (${settleMs / 1000}–${(settleMs + cpuMs) / 1000} s ` +
      `after it was painted, share of one core): program ${result.cpuPercent.program.toFixed(1)} %, ` +
      `Chromium ${result.cpuPercent.Chromium.toFixed(1)} %, bare program's plain field ${result.cpuPercent.bare.toFixed(1)} %: ` +
      `${result.cpuRatioToChromium.toFixed(2)} × Chromium (goal ≤ 1); frames seen a second: ` +
      names.map((n) => `${n} ${result.framesPerSecond[n].toFixed(0)}`).join(', '),
  );
} finally {
  await frontEnd.close();
  await probe.close();
  await display.stop();
  for (const dir of Object.values(dirs)) fs.rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}
