// Opening the instance as the user sees it: a click on "Verbinden" in the
// connect view (the address typed key by key, the decorations playing) → the
// framed instance's page painted (its top bar's colour in the window, read
// from the X server, paint_probe.cpp), with the moments the instance saw the
// page's requests (health, branding, the frame's page) after the click; for
// the program and Debian's Chromium in app mode showing the same front end
// against the same instance (erp_instance.mjs). Rounds rotate which goes
// first. Prints each round's request moments and paired ratio, the medians and
// the median of the paired per-round ratios (goal: at most 1.0 × Chromium) and
// the order of the requests. A round in which either showed no framed page is
// reported as failed, left out of the medians and the ratio, and makes the exit
// status 1. A report, no assertion.
//
// With --busy, every core is kept busy by loops this benchmark starts and
// ends (--loops-per-core of them each), and the program alone connects
// --connects times: each connect must show the framed page or the form's
// error within the requests' time-outs.
//
//   [CALVEX_BENCH_PROGRAM_ENV='{"NAME":"value"}'] [CALVEX_BENCH_VERBOSE=1]
//   node bench/desktop/opening.mjs [--rounds N] [--rest-ms 300] [--json out.json]
//   node bench/desktop/opening.mjs --busy [--connects 20] [--loops-per-core 1]
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { startDisplay } from '../../tests/e2e/harness/program.mjs';
import { serveFrontEnd, startChromium } from './chromium_app.mjs';
import { clearField, findAddressField, typeText } from './connect_form.mjs';
import { instanceColour, startErpInstance } from './erp_instance.mjs';
import { paintedBy, webDist } from './first_view.mjs';
import { startPaintProbe, windowRect } from './paint.mjs';
import { bareArgs, binaries, interleavedRounds, mainWindowSize, median, sleep, startProgram, tempDir, writeJson } from './whole_program.mjs';

const { values } = parseArgs({
  options: {
    rounds: { type: 'string', default: '5' },
    busy: { type: 'boolean', default: false },
    connects: { type: 'string', default: '20' },
    'loops-per-core': { type: 'string', default: '1' },
    // How long the pointer rests on the button before the click (the button's hover
    // look fades in over 0.25 s).
    'rest-ms': { type: 'string', default: '300' },
    json: { type: 'string' },
  },
});
const rounds = Number(values.rounds);
// The bare WebKitGTK program is the engine's floor of the same steps (its --opening
// page: a click, five custom-scheme round trips, then the frame); it is no part of the ratio.
const names = values.busy ? ['program'] : ['program', 'Chromium', 'bare'];
const programEnv = {
  ...JSON.parse(process.env.CALVEX_BENCH_PROGRAM_ENV ?? '{}'),
  // The host's moments (the first call of the check) come from the load probe's trace.
  CALVEX_PROBE_TRACE: '1',
};
const settleMs = 1500;
// Health 8 s, then branding 12 s (the Gateway client's time-outs), and the frame's load.
const giveUpMs = 8000 + 12000 + 10000;

const display = await startDisplay();
const probe = await startPaintProbe(display);
const instance = await startErpInstance();
const frontEnd = await serveFrontEnd(webDist);
const size = mainWindowSize();
const where = windowRect(display, size);
const dirs = Object.fromEntries(names.map((n) => [n, tempDir(`calvex-bench-opening-${n}-`)]));

// Each start shows the connect view: the remembered address is forgotten
// (the engines' local storage), the caches are kept.
function forgetAddress(dir) {
  for (const entry of fs.readdirSync(dir, { recursive: true })) {
    if (/^local ?storage$/i.test(path.basename(entry))) fs.rmSync(path.join(dir, entry), { recursive: true, force: true });
  }
}

function start(name) {
  forgetAddress(dirs[name]);
  const { colour, tolerance, min, max, area } = paintedBy.connect;
  const painted = probe.until(colour, tolerance, min, max, area(where));
  const run =
    name === 'Chromium'
      ? startChromium({ url: `${frontEnd.origin}/`, display, profile: dirs[name], ...size, position: where })
      : startProgram({ program: binaries.desktop, display, profile: dirs[name], env: programEnv });
  return {
    ...run,
    async painted() {
      if ((await painted) === null) throw new Error(`${name}: its connect view was not painted in time:\n${run.log()}`);
    },
  };
}

// The submit button lies below the field: the first band in the accent colour
// (its gradient's start, at its left, beside its label).
async function findButton(field) {
  const x = field.x + 20;
  for (let dy = field.h; dy < 240; dy += 4) {
    if ((await probe.count('10b981', 24, { x, y: field.y + dy, w: 40, h: 4 })) >= 120) {
      return { x: x + 40, y: field.y + dy + 18 };
    }
  }
  throw new Error('no "Verbinden" button below the field');
}

// The text colour of the form's error (connect.css).
const errorColour = '7dd3fc';

// Moments after the click, ms; null when not seen.
async function connectOnce(run, field, button) {
  await clearField(probe);
  await typeText(probe, instance.origin.replace('http://', ''), values.busy ? { field } : {});
  await sleep(values.busy ? 3000 : 1000);
  await probe.pointer(button.x, button.y); // the pointer comes to rest on the button, then clicks
  await sleep(Number(values['rest-ms']));
  const { clicked, at } = await probe.clickUntil(button.x, button.y, instanceColour, 6, 20000, 1e9, where, giveUpMs);
  if (at === null && process.env.CALVEX_BENCH_SHOTS) {
    const file = path.join(process.env.CALVEX_BENCH_SHOTS, `no-frame-${Date.now()}.png`);
    execFileSync('import', ['-window', 'root', file], { env: { ...process.env, DISPLAY: display.display } });
  }
  // Without the framed page the form should say why: its error is the only light sky blue.
  const errorShown = at === null && (await probe.count(errorColour, 8, where)) >= 40;
  const since = (ns) => (ns === null || ns === undefined ? null : Number(ns - clicked) / 1e6);
  const requests = instance.requestsSince(clicked);
  const first = (kind) => since(requests.find((r) => r.kind === kind)?.at);
  if (process.env.CALVEX_BENCH_TRACE && run.log) {
    const traced = [...run.log().matchAll(/^calvex-trace (\d+) (.*)$/gm)]
      .map(([, ns, what]) => [since(BigInt(ns)), what.replace(/^ipc:\/\/localhost\//, '')])
      .filter(([ms]) => ms >= -50);
    const seen = requests.map((r) => [since(r.at), `instance: ${r.kind}`]);
    for (const [ms, what] of [...traced, ...seen].sort((a, b) => a[0] - b[0])) console.log(`  +${ms.toFixed(1)} ms ${what}`);
  }
  const firstCall = [...(run.log?.() ?? '').matchAll(/^calvex-trace (\d+) ipc:\/\/localhost\/plugin%3Ahttp%7Cfetch$/gm)]
    .map(([, ns]) => since(BigInt(ns)))
    .find((ms) => ms >= 0);
  return {
    painted: since(at),
    errorShown,
    firstCall: firstCall ?? null,
    health: first('health'),
    branding: first('gateway'),
    page: first('page'),
    order: requests.map((r) => r.kind),
  };
}

// The bare program's page is one button in the accent colour: its centre is clicked
// after the same rest, and the moments of its custom-scheme requests come from the
// load probe's trace.
async function measureBare() {
  const button = { colour: '10b981', tolerance: 6 };
  const painted = probe.until(button.colour, button.tolerance, 20000, 1e9, where);
  const run = startProgram({
    program: binaries.bare,
    args: [...bareArgs({ stay: true }), '--opening', `${instance.origin}/`],
    display,
    profile: dirs.bare,
    env: { CALVEX_PROBE_TRACE: '1' },
  });
  try {
    if ((await painted) === null) throw new Error(`bare: its page was not painted in time:\n${run.log()}`);
    await sleep(settleMs);
    const x = where.x + Math.round(where.w / 2);
    const y = where.y + Math.round(where.h / 2);
    await probe.pointer(x, y);
    await sleep(Number(values['rest-ms']));
    const { clicked, at } = await probe.clickUntil(x, y, instanceColour, 6, 20000, 1e9, where, giveUpMs);
    const since = (ns) => (ns === null || ns === undefined ? null : Number(ns - clicked) / 1e6);
    const traced = (pattern) => {
      const found = [...run.log().matchAll(/^calvex-trace (\d+) (.*)$/gm)].find(([, , what]) => pattern.test(what));
      return found ? since(BigInt(found[1])) : null;
    };
    const requests = instance.requestsSince(clicked);
    const result = {
      painted: since(at),
      errorShown: false,
      firstCall: traced(/^echo:\/\/localhost\/step-1$/),
      callsAnswered: traced(/^answered echo:\/\/localhost\/step-5$/),
      page: since(requests.find((r) => r.kind === 'page')?.at),
      order: requests.map((r) => r.kind),
    };
    if (process.env.CALVEX_BENCH_VERBOSE) console.log('bare', result);
    return result;
  } finally {
    await run.stop();
  }
}

async function measure(name) {
  if (name === 'bare') return measureBare();
  const run = start(name);
  try {
    await run.painted();
    await sleep(settleMs);
    const field = await findAddressField(probe, where);
    const button = await findButton(field);
    const result = await connectOnce(run, field, button);
    if (process.env.CALVEX_BENCH_VERBOSE) console.log(name, result);
    return result;
  } finally {
    await run.stop();
  }
}

// Busy loops on every core. Each spins only while this benchmark lives, so they
// end with it however it ends.
function startBusyLoops() {
  const spin = `while kill -0 ${process.pid} 2>/dev/null; do :; done`;
  const count = os.cpus().length * Number(values['loops-per-core']);
  const loops = Array.from({ length: count }, () => spawn('sh', ['-c', spin], { stdio: 'ignore' }));
  return () => loops.forEach((l) => l.exitCode === null && l.kill('SIGKILL'));
}

try {
  if (values.busy) {
    const stopLoops = startBusyLoops();
    const results = [];
    try {
      await sleep(2000);
      for (let i = 0; i < Number(values.connects); i++) {
        const r = await measure('program');
        results.push(r);
        const outcome = r.painted !== null ? `framed page ${r.painted.toFixed(0)} ms` : r.errorShown ? "the form's error" : 'nothing shown';
        console.log(`connect ${i + 1}: ${outcome}; ` +
          `requests ${r.order.join(', ')}; load ${os.loadavg()[0].toFixed(1)}`);
      }
    } finally {
      stopLoops();
    }
    const shown = results.filter((r) => r.painted !== null);
    const errors = results.filter((r) => r.errorShown).length;
    console.log(`busy machine: ${shown.length} of ${results.length} connects showed the framed page ` +
      `(median ${median(shown.map((r) => r.painted)).toFixed(0)} ms), ${errors} the form's error, ` +
      `${results.length - shown.length - errors} nothing within ${giveUpMs / 1000} s`);
    writeJson(values.json, { busy: true, results });
  } else {
    const { runs, load } = await interleavedRounds(names, rounds, measure);
    // A round in which either contender showed no framed page is a failed round: it is
    // reported as such and left out of the medians and the ratio, never counted as 0.
    const failed = (r) => r.painted === null;
    const floor = runs.bare;
    const valid = runs.program.map((r, i) => !failed(r) && !failed(runs.Chromium[i]));
    const validRuns = (n) => runs[n].filter((_, i) => valid[i]);
    const moments = ['health', 'branding', 'page', 'painted'];
    const medians = Object.fromEntries(
      ['program', 'Chromium'].map((n) => [n, Object.fromEntries(moments.map((m) => [m, median(validRuns(n).map((r) => r[m]).filter((x) => x !== null))]))]),
    );
    const ratios = runs.program.map((r, i) => (valid[i] ? r.painted / runs.Chromium[i].painted : null));
    const counted = ratios.filter((x) => x !== null);
    const ratio = counted.length > 0 ? median(counted) : null;
    const result = { rounds, loadAverage: load, medians, paintedRatioToChromium: ratio, roundRatios: ratios, runs };
    result.medians.bare = Object.fromEntries(['firstCall', 'callsAnswered', 'page', 'painted'].map((m) => [m, median(runs.bare.filter((r) => !failed(r)).map((r) => r[m]).filter((x) => x !== null))]));
    writeJson(values.json, result);
    const ms = (x) => (x === null || x === undefined || Number.isNaN(x) ? '–' : `${x.toFixed(0)} ms`);
    const plus = (x) => (x === null || x === undefined || Number.isNaN(x) ? '–' : `+${x.toFixed(0)}`);
    const outcome = (r) => (!failed(r) ? `painted ${ms(r.painted)}` : r.errorShown ? "FAILED: the form's error" : 'FAILED: nothing shown');
    const moment = (r) =>
      `${r.firstCall != null ? `first call at the host ${plus(r.firstCall)}, ` : ''}` +
      `health ${plus(r.health)}, branding ${plus(r.branding)}, frame ${plus(r.page)}; ${outcome(r)}`;
    console.log('each round, after the click (ms): requests the instance saw and the framed page painted');
    runs.program.forEach((r, i) => {
      const c = runs.Chromium[i];
      console.log(
        `  round ${i + 1}: program ${moment(r)} [${r.order.join(', ')}]\n` +
          `           Chromium ${moment(c)}; ${valid[i] ? `ratio ${ratios[i].toFixed(2)} ×` : 'left out of the ratio'}\n` +
          `           bare: first call at the scheme ${plus(runs.bare[i].firstCall)}, five answered ${plus(runs.bare[i].callsAnswered)}, ` +
          `frame ${plus(runs.bare[i].page)}; ${outcome(runs.bare[i])}`,
      );
    });
    const line = (n) => `health +${ms(medians[n].health)}, branding +${ms(medians[n].branding)}, ` +
      `frame requested +${ms(medians[n].page)}, framed page painted ${ms(medians[n].painted)}`;
    const failures = valid.filter((v) => !v).length;
    const shownFloor = floor.filter((r) => !failed(r));
    const floorMedian = (key) => median(shownFloor.map((r) => r[key]).filter((x) => x !== null));
    console.log(
      `the engine's floor, the bare program (click, five custom-scheme round trips, the frame): ` +
        `first request at the scheme +${ms(floorMedian('firstCall'))}, five answered +${ms(floorMedian('callsAnswered'))}, ` +
        `frame requested +${ms(floorMedian('page'))}, framed page painted ${ms(floorMedian('painted'))} ` +
        `(${shownFloor.length} of ${floor.length} rounds)`,
    );
    console.log(
      `opening the instance, click on "Verbinden" → framed page painted (${rounds} rounds, ` +
        `load average ${load.map((l) => l.toFixed(1)).join(' → ')}):\n` +
        `  program: ${line('program')}\n  Chromium: ${line('Chromium')}\n` +
        `  ${ratio === null ? 'no valid round' : `${ratio.toFixed(2)} × Chromium`} (paired median of ${counted.length} rounds; goal ≤ 1.0)` +
        `${failures > 0 ? `; ${failures} failed round${failures > 1 ? 's' : ''} left out` : ''}; ` +
        `the program's requests in order: ${(validRuns('program')[0] ?? runs.program[0]).order.join(', ')}`,
    );
    if (failures > 0) process.exitCode = 1;
  }
} finally {
  await frontEnd.close();
  await instance.close();
  await probe.close();
  await display.stop();
  for (const dir of Object.values(dirs)) fs.rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}
