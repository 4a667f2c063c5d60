// Whose is the main loop's time while one app-page call with a ~60 MiB body is
// served: each stretch between two poll() calls of the UI process's main
// thread, and inside it the time our scheme handler and body reader took
// (uprobes on them, read by `perf`). The rest of a stretch is the web engine's
// own. No assertion: a report of the longest stretches and of our longest.
// Needs root (tracefs uprobes) and perf.
//
//   node bench/desktop/large_call_split.mjs [--runs 3]
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { launch, programs, removeProfile, startDisplay, tempDir } from '../../tests/e2e/harness/program.mjs';

const { values } = parseArgs({ options: { runs: { type: 'string', default: '3' } } });
const tracing = '/sys/kernel/tracing/uprobe_events';
const group = 'calvexsplit';
// Ours on the main loop for such a call: the request's arrival (head, access,
// the body's first piece), each later piece of the body, the call's turn.
const handlers = {
  request: /^_ZN6calvex5shell3gtk12_GLOBAL__N_117serve_ipc_requestEP23_WebKitURISchemeRequestPv$/,
  piece: /^_ZN6calvex5shell3gtk12_GLOBAL__N_18on_chunkEP8_GObjectP13_GAsyncResultPv$/,
  turn: /^_ZNO6calvex5shell14PendingIpcCall7in_turnE/,
};

function addProbes(program) {
  const symbols = execFileSync('nm', [program], { encoding: 'utf8', maxBuffer: 64 << 20 }).split('\n');
  const lines = [];
  for (const [name, pattern] of Object.entries(handlers)) {
    const found = symbols.map((l) => l.split(' ')).find(([, kind, symbol]) => /[tT]/.test(kind ?? '') && pattern.test(symbol ?? ''));
    if (!found) throw new Error(`no symbol for ${name} in ${program}`);
    // A position-independent program: its text's file offsets are its addresses.
    lines.push(`p:${group}/${name}_in ${program}:0x${found[0]}`, `r:${group}/${name}_out ${program}:0x${found[0]}`);
  }
  fs.appendFileSync(tracing, `${lines.join('\n')}\n`);
}
function removeProbes() {
  for (const name of Object.keys(handlers)) {
    for (const end of ['in', 'out']) {
      try {
        fs.appendFileSync(tracing, `-:${group}/${name}_${end}\n`);
      } catch {
        // not there
      }
    }
  }
}

// Stretches from the recorded events: [length, ours, the longest of ours in one handler call].
function stretches(data) {
  const script = execFileSync('perf', ['script', '-i', data, '-F', 'time,event'], { encoding: 'utf8', maxBuffer: 256 << 20 });
  const found = [];
  let start = null;
  let ours = 0;
  const entered = {};
  for (const line of script.split('\n')) {
    const match = /^\s*([\d.]+):\s+(\S+):/.exec(line);
    if (!match) continue;
    const [t, event] = [Number(match[1]) * 1000, match[2]];
    if (event === 'syscalls:sys_exit_poll') [start, ours] = [t, 0];
    else if (event === 'syscalls:sys_enter_poll' && start !== null) [found[found.length], start] = [[t - start, ours], null];
    else if (event.endsWith('_in')) entered[event] = t;
    else if (event.endsWith('_out') && entered[event.replace(/_out$/, '_in')] !== undefined) {
      ours += t - entered[event.replace(/_out$/, '_in')];
    }
  }
  return found.sort((a, b) => b[0] - a[0]);
}

const program = fs.realpathSync(programs.desktop);
removeProbes();
addProbes(program);
const display = await startDisplay();
try {
  for (let run = 1; run <= Number(values.runs); run++) {
    const app = await launch({ program: programs.desktop, display, env: { CALVEX_LOCAL_ERP: undefined, WEBKIT_DISABLE_DMABUF_RENDERER: '1' } });
    const data = path.join(tempDir('calvex-split-'), 'perf.data');
    try {
      await app.ready();
      await app.session.call('POST', '/timeouts', { script: 600000 });
      await app.session.executeAsync(`arguments[0](window.__body = '[' + '0,'.repeat(30 * 1024 * 1024 - 1) + '0]', 0);`);
      const perf = spawn('perf', ['record', '-q', '-t', String(app.pid), '-e', `${group}:*`,
        '-e', 'syscalls:sys_enter_poll', '-e', 'syscalls:sys_exit_poll', '-o', data], { stdio: 'inherit' });
      await new Promise((r) => setTimeout(r, 1000));
      const status = await app.session.executeAsync(`const done = arguments[0];
        fetch('ipc://localhost/setup_package_version', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: window.__body })
          .then((r) => done(r.status), (e) => done(String(e)));`);
      await new Promise((r) => setTimeout(r, 300));
      perf.kill('SIGINT');
      await new Promise((r) => perf.on('exit', r));
      const all = stretches(data);
      const [longest] = all;
      const mostOurs = all.reduce((a, b) => (b[1] > a[1] ? b : a));
      console.log(`run ${run} (${status}): longest stretch ${longest[0].toFixed(1)} ms, of it ours ${longest[1].toFixed(1)} ms; ` +
        `the stretch with most of ours ${mostOurs[0].toFixed(1)} ms, of it ours ${mostOurs[1].toFixed(1)} ms (goal < 50 ms)`);
    } finally {
      await app.stop();
      removeProfile(path.dirname(data));
    }
  }
} finally {
  removeProbes();
  await display.stop();
}
