// CPU of an idle window: the whole process tree (the program and the web
// engine's web and network processes) over 5 s without input, with the
// connect view showing and with the application view showing (the web UI of
// a fake ERP instance on 127.0.0.1 in its frame): once right after the
// views' entrance, once later (the front end rests its endless decorations
// after a quiet spell), then the same window minimised; the bare WebKitGTK program beside it in paired runs. Prints the
// share of one core (goal: at most 2 % showing, nothing measurable
// minimised). A report, no assertion.
//
//   [CALVEX_SCREENSHOT_DIR=dir] node bench/desktop/idle.mjs [--pairs N] [--seconds S] [--json out.json]
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { FakeInstance } from '../../tests/e2e/harness/fake_instance.mjs';
import { launch, startDisplay } from '../../tests/e2e/harness/program.mjs';
import { click, startWindowManager, type, waitForText, x11 } from '../../tests/e2e/harness/ui.mjs';
import { bareArgs, binaries, cpuSeconds, median, sleep, startProgram, tempDir, waitFor, writeJson } from './whole_program.mjs';

const { values } = parseArgs({
  options: {
    pairs: { type: 'string', default: '3' },
    seconds: { type: 'string', default: '5' },
    json: { type: 'string' },
  },
});
const pairs = Number(values.pairs);
const seconds = Number(values.seconds);
const settleMs = 2000; // the views' entrance transitions end
const laterMs = 12000; // from load: past the front end's quiet spell (10 s)
// Pictures of what was measured, when asked for.
const screenshots = process.env.CALVEX_SCREENSHOT_DIR;

const display = await startDisplay();
const windowManager = await startWindowManager(display); // minimising asks a window manager
const instance = await new FakeInstance().start();
const profiles = { connect: tempDir('calvex-bench-connect-'), application: tempDir('calvex-bench-app-'), bare: tempDir('calvex-bench-bare-') };

// A profile that opens on the application view: connect once (driven), then
// every start opens the stored instance.
async function storeInstance(profile) {
  const app = await launch({ program: binaries.desktop, display, profile, env: { WEBKIT_DISABLE_DMABUF_RENDERER: '1' } });
  await app.ready();
  await waitForText(app.session, 'label[for="instance-domain"]', 'Instanz-Domain', 'the connect form');
  await type(app.session, '#instance-domain', `localhost:${instance.port}`);
  await click(app.session, 'button.login-form-submit');
  await waitForText(app.session, 'body', (t) => t?.includes('Verbunden'), 'the status bar');
  await app.session.closeWindow().catch(() => undefined);
  await app.waitForExit();
  await app.stop();
}

function shareOfCore(pid) {
  const before = cpuSeconds(pid);
  const start = process.hrtime.bigint();
  return async () => {
    const after = cpuSeconds(pid);
    const wall = Number(process.hrtime.bigint() - start) / 1e9;
    const byProcess = {};
    for (const [name, s] of Object.entries(after.byProcess)) {
      byProcess[name] = ((s - (before.byProcess[name] ?? 0)) / wall) * 100;
    }
    return { total: ((after.total - before.total) / wall) * 100, byProcess };
  };
}

function windowOf(pid) {
  return waitFor(
    () => {
      try {
        return x11(display, 'xdotool', 'search', '--onlyvisible', '--pid', String(pid)).split('\n').filter(Boolean)[0];
      } catch {
        return null;
      }
    },
    { what: `the window of ${pid}` },
  );
}

async function measure(who, view) {
  const program = who === 'bare' ? binaries.bare : binaries.desktop;
  const args = who === 'bare' ? bareArgs({ stay: true }) : [];
  const frames = instance.requestsTo('/').length;
  const run = startProgram({ program, args, display, profile: profiles[who === 'bare' ? 'bare' : view] });
  try {
    await run.loaded();
    if (who === 'program' && view === 'application') {
      await waitFor(() => instance.requestsTo('/').length > frames, { what: 'the web UI in the frame' });
    }
    await sleep(settleMs);
    if (screenshots) {
      fs.mkdirSync(screenshots, { recursive: true });
      x11(display, 'import', '-window', await windowOf(run.pid()), path.join(screenshots, `idle-${view}-${who}.png`));
    }
    let sample = shareOfCore(run.pid());
    await sleep(seconds * 1000);
    const shown = await sample();
    await sleep(Math.max(0, laterMs - settleMs - seconds * 1000));
    sample = shareOfCore(run.pid());
    await sleep(seconds * 1000);
    const later = await sample();
    x11(display, 'xdotool', 'windowminimize', '--sync', await windowOf(run.pid()));
    await sleep(500);
    sample = shareOfCore(run.pid());
    await sleep(seconds * 1000);
    return { shown, later, minimised: await sample() };
  } finally {
    await run.stop();
  }
}

const pct = (x) => `${x.toFixed(2)} %`;
const parts = (samples, when) => {
  const names = new Set(samples.flatMap((s) => Object.keys(s[when].byProcess)));
  return [...names].map((n) => `${n} ${median(samples.map((s) => s[when].byProcess[n] ?? 0)).toFixed(2)}`).join(', ');
};

const labels = {
  shown: `shown, ${settleMs / 1000}–${settleMs / 1000 + seconds} s after load`,
  later: `shown, ${laterMs / 1000}–${laterMs / 1000 + seconds} s after load`,
  minimised: 'minimised',
};

const result = {};
try {
  await storeInstance(profiles.application);
  for (const view of ['connect', 'application']) {
    await measure('program', view); // profile folders made, files in the page cache
    const runs = { program: [], bare: [] };
    for (let i = 0; i < pairs; i++) {
      for (const who of i % 2 ? ['bare', 'program'] : ['program', 'bare']) runs[who].push(await measure(who, view));
    }
    result[view] = {};
    for (const when of ['shown', 'later', 'minimised']) {
      const entry = {
        programPercent: median(runs.program.map((r) => r[when].total)),
        barePercent: median(runs.bare.map((r) => r[when].total)),
      };
      result[view][when] = entry;
      console.log(
        `idle CPU, ${view} view ${labels[when]} (${seconds} s, ${pairs} pairs, share of one core): ` +
          `program ${pct(entry.programPercent)}, bare ${pct(entry.barePercent)} ` +
          `(goal ≤ 2 %${when === 'minimised' ? ', minimised ≈ 0' : ''})\n` +
          `  program: ${parts(runs.program, when)}\n  bare:    ${parts(runs.bare, when)}`,
      );
    }
  }
  writeJson(values.json, result);
} finally {
  await instance.close();
  await windowManager.stop();
  await display.stop();
  for (const p of Object.values(profiles)) fs.rmSync(p, { recursive: true, force: true });
}
