// What the whole-program benchmarks share: starting a program with the load
// observer preloaded (no switch in the program), reading its whole process
// tree from /proc (CPU time, proportional memory), medians and ratios.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { isAlive, sleep, tempDir, waitFor } from '../../tests/e2e/harness/program.mjs';

export { sleep, tempDir, waitFor };

export const binaries = {
  desktop: process.env.CALVEX_DESKTOP ?? path.resolve('build/calvex-desktop'),
  bench: process.env.CALVEX_DESKTOP_BENCH ?? path.resolve('build/bench/desktop/calvex-desktop-bench'),
  bare: process.env.CALVEX_BARE_PROGRAM ?? path.resolve('build/bench/desktop/bare-webkit-program'),
  probe: process.env.CALVEX_LOAD_PROBE ?? path.resolve('build/bench/desktop/libcalvex-load-probe.so'),
  // The React floor page (bench_desktop_react_floor builds it).
  reactFloor: process.env.CALVEX_REACT_FLOOR ?? path.resolve('build/bench/desktop/react-floor'),
};

// The main window's size, so the floor draws as much as the program.
export function mainWindowSize() {
  const config = JSON.parse(fs.readFileSync('config/app.conf.json', 'utf8'));
  const main = config.app.windows.find((w) => w.label === 'main');
  return { width: main.width, height: main.height };
}

export function bareArgs({ stay = false } = {}) {
  const { width, height } = mainWindowSize();
  return ['--width', String(width), '--height', String(height), ...(stay ? ['--stay'] : [])];
}

export const clockTicks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());

function statFields(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  // Fields after the command name, which may itself hold spaces and parentheses.
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}

// `pid` and every process below it.
export function processTree(pid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      parents.set(Number(entry), Number(statFields(entry)[1]));
    } catch {
      // ended while we looked
    }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) {
    for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  }
  return tree.filter((p) => parents.has(p));
}

function commandName(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

// User and system CPU seconds of each process of the tree (its ended threads included).
export function cpuSeconds(pid) {
  const byProcess = {};
  let total = 0;
  for (const p of processTree(pid)) {
    try {
      const fields = statFields(p);
      const seconds = (Number(fields[11]) + Number(fields[12])) / clockTicks;
      const name = commandName(p);
      byProcess[name] = (byProcess[name] ?? 0) + seconds;
      total += seconds;
    } catch {
      // ended while we looked
    }
  }
  return { total, byProcess };
}

// Memory of the tree, MiB: proportional set size (shared pages split among
// every process that maps them, so it falls when other processes map the same
// libraries) as `total`, and unique set size (the tree's private pages, which
// other processes on the machine do not change) as `private`.
export function memoryMiB(pid) {
  const byProcess = {};
  let total = 0;
  let privateTotal = 0;
  for (const p of processTree(pid)) {
    try {
      const rollup = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const kib = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
      const mib = kib('Pss') / 1024;
      const name = commandName(p);
      byProcess[name] = (byProcess[name] ?? 0) + mib;
      total += mib;
      privateTotal += (kib('Private_Clean') + kib('Private_Dirty')) / 1024;
    } catch {
      // ended while we looked, or a kernel thread
    }
  }
  return { total, private: privateTotal, byProcess };
}

const now = () => process.hrtime.bigint(); // CLOCK_MONOTONIC, as the observer's lines

// Starts `program` on `display` with the load observer preloaded. With `bus`
// it runs under its own session bus (dbus-run-session). `profile` keeps the
// XDG folders across starts. The result's `loaded` resolves with the
// milliseconds from the spawn to the first page's load-finished; `mark(what)`
// any other line of the observer's.
export function startProgram({ program, args = [], display, profile, bus = false, env = {} }) {
  const home = profile ?? tempDir('calvex-bench-profile-');
  const runtimeDir = fs.mkdtempSync(path.join(os.tmpdir(), 'calvex-bench-run-'));
  const childEnv = {
    ...process.env,
    DISPLAY: display.display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_RUNTIME_DIR: runtimeDir,
    // As scripts/run.sh runs it on a virtual display.
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    LD_PRELOAD: binaries.probe,
    ...env,
  };
  delete childEnv.WAYLAND_DISPLAY;
  delete childEnv.DBUS_SESSION_BUS_ADDRESS;
  for (const [key, value] of Object.entries(env)) if (value === undefined) delete childEnv[key]; // unset
  const [file, argv] = bus ? ['dbus-run-session', ['--', program, ...args]] : [program, args];
  const started = now();
  const child = spawn(file, argv, { env: childEnv, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  const marks = {}; // ms from the spawn
  const counts = {}; // lines of each kind so far
  const cpu = {}; // ms of the program's CPU time
  const waiting = new Map();
  child.stderr.setEncoding('utf8');
  let partial = ''; // a line not yet ended
  child.stderr.on('data', (chunk) => {
    log = (log + chunk).slice(-100000);
    const text = partial + chunk;
    const end = text.lastIndexOf('\n') + 1;
    partial = text.slice(end);
    for (const [, what, ns, cpuNs] of text.slice(0, end).matchAll(/^calvex-probe (\w+) (\d+) (\d+)$/gm)) {
      marks[what] = Number(BigInt(ns) - started) / 1e6;
      counts[what] = (counts[what] ?? 0) + 1;
      cpu[what] = Number(cpuNs) / 1e6;
      waiting.get(what)?.(marks[what]);
    }
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const mark = (what, timeout = 30000) =>
    marks[what] !== undefined
      ? Promise.resolve(marks[what])
      : new Promise((resolve, reject) => {
          const timer = setTimeout(() => reject(new Error(`${program}: no "${what}" in 30 s:\n${log}`)), timeout);
          waiting.set(what, (ms) => {
            clearTimeout(timer);
            resolve(ms);
          });
          exited.then((code) => reject(new Error(`${program} ended (${code}) before "${what}":\n${log}`)));
        });

  const realProgram = fs.realpathSync(program);
  return {
    child,
    started,
    profile: home,
    // Milliseconds from the spawn to a monotonic time (ns) seen elsewhere.
    since: (ns) => Number(ns - started) / 1e6,
    mark,
    // How many lines of a kind the observer has written so far.
    count: (what) => counts[what] ?? 0,
    loaded: () => mark('loaded'),
    committed: () => mark('committed'),
    log: () => log,
    // The program's own CPU milliseconds at a mark already seen.
    cpuAt: (what) => cpu[what],
    // The program's own process (below the session-bus launcher when there is one).
    pid() {
      if (!bus) return child.pid;
      return processTree(child.pid).find((p) => {
        try {
          return fs.readlinkSync(`/proc/${p}/exe`) === realProgram;
        } catch {
          return false;
        }
      });
    },
    // Ends the program and waits until its whole tree is gone.
    async stop() {
      const tree = processTree(child.pid);
      // The program ends the regular way on TERM; its session bus goes with it.
      const target = this.pid() ?? child.pid;
      if (isAlive(target)) process.kill(target, 'SIGTERM');
      await waitFor(() => tree.every((p) => !isAlive(p)), { timeout: 10000, what: 'the program to end' }).catch(
        () => {
          for (const p of tree.filter(isAlive)) process.kill(p, 'SIGKILL');
        },
      );
      await exited;
      fs.rmSync(runtimeDir, { recursive: true, force: true });
    },
  };
}

export const median = (xs) => {
  const sorted = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

export const quantile = (xs, q) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(q * xs.length))];

// One warm-up run of each contender (profiles made, files in the page cache), then
// `rounds` rounds in which each starts first in turn, so that a change of load
// falls on all alike. Gives each contender's runs and the load before and after.
export async function interleavedRounds(names, rounds, measure) {
  for (const name of names) await measure(name);
  const load = [os.loadavg()[0]];
  const runs = Object.fromEntries(names.map((n) => [n, []]));
  for (let i = 0; i < rounds; i++) {
    for (let k = 0; k < names.length; k++) {
      const name = names[(i + k) % names.length];
      runs[name].push(await measure(name));
    }
  }
  load.push(os.loadavg()[0]);
  return { runs, load };
}

export function writeJson(file, value) {
  if (file) fs.writeFileSync(file, JSON.stringify(value, null, 2));
}
