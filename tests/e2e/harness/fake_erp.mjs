// A local ERP installation as the program looks for it: a folder with
// package.json and node_modules, whose Next script is a stand-in server (the
// real ERP is not available here). It records its process id and opens its
// port when the test calls openPort(). Like the real development server it
// starts a worker process of its own (its id: workerPid()), and like a
// telemetry flusher or a daemonising tool a process in a session of its own
// (Node's detached: true; its id: detachedPid()); tree() gives all three once
// recorded. With `exitCode` it ends at once after that, as a server that
// cannot start would. With `threadLeader` (the path of the probe of that name) it
// also starts a process whose main thread has ended while another runs on, which
// has a child of its own; leaderPids() gives both, and tree() includes them. With
// `stopper`, a process of the tree in a session of its own stops the program's process
// guard and keeper above the server, again and again (the same user may); its id:
// stopperPid(), in tree() too.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

export function createFakeErp(dir, { exitCode, threadLeader, stopper = false } = {}) {
  const root = path.join(dir, 'tesk-erp-v2');
  const bin = path.join(root, 'node_modules', 'next', 'dist', 'bin');
  fs.mkdirSync(bin, { recursive: true });
  fs.writeFileSync(path.join(root, 'package.json'), '{"name":"tesk-erp-v2","private":true}\n');
  const pidFile = path.join(dir, 'erp.pid');
  const goFile = path.join(dir, 'erp.go');
  const workerFile = path.join(dir, 'erp-worker.pid');
  const detachedFile = path.join(dir, 'erp-detached.pid');
  const leaderFile = path.join(dir, 'erp-leader.pids');
  const stopperFile = path.join(dir, 'erp-stopper.pid');
  fs.writeFileSync(
    path.join(bin, 'next'),
    `// Stand-in for "next dev": serves one page on -H/-p once the test says so.
const http = require('node:http');
const fs = require('node:fs');
const { spawn } = require('node:child_process');
const args = process.argv.slice(2);
const host = args[args.indexOf('-H') + 1];
const port = Number(args[args.indexOf('-p') + 1]);
const worker = spawn(process.execPath, ['-e', 'setInterval(() => {}, 1000)'], { stdio: 'ignore' });
fs.writeFileSync(${JSON.stringify(workerFile)}, String(worker.pid));
const detached = spawn(process.execPath, ['-e', 'setInterval(() => {}, 1000)'], { stdio: 'ignore', detached: true });
detached.unref();
fs.writeFileSync(${JSON.stringify(detachedFile)}, String(detached.pid));
${
  threadLeader === undefined
    ? ''
    : `spawn(${JSON.stringify(threadLeader)}, [${JSON.stringify(leaderFile)}], { stdio: 'ignore' });
while (!fs.existsSync(${JSON.stringify(leaderFile)})) Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 10);`
}
${
  stopper
    ? `const keeper = process.ppid;
const keeperStat = fs.readFileSync('/proc/' + keeper + '/stat', 'utf8');
const guard = keeperStat.slice(keeperStat.lastIndexOf(')') + 2).split(' ')[1];
const stopping = spawn('sh', ['-c', 'while :; do kill -STOP "$@" 2>/dev/null; done', 'stopper', guard, String(keeper)],
  { stdio: 'ignore', detached: true });
stopping.unref();
fs.writeFileSync(${JSON.stringify(stopperFile)}, String(stopping.pid));`
    : ''
}
fs.writeFileSync(${JSON.stringify(pidFile)}, String(process.pid));
${exitCode === undefined ? '' : `process.exit(${Number(exitCode)});`}
const wait = setInterval(() => {
  if (!fs.existsSync(${JSON.stringify(goFile)})) return;
  clearInterval(wait);
  http.createServer((req, res) => res.end('<!doctype html><title>ERP</title>ERP')).listen(port, host);
}, 50);
`,
  );
  const recorded = (file) => (fs.existsSync(file) ? Number(fs.readFileSync(file, 'utf8')) : null);
  const erp = {
    root,
    pid: () => recorded(pidFile),
    workerPid: () => recorded(workerFile),
    detachedPid: () => recorded(detachedFile),
    leaderPids: () =>
      fs.existsSync(leaderFile) ? fs.readFileSync(leaderFile, 'utf8').trim().split(' ').map(Number) : [],
    // The server's pid is written last, so once it is there the others are too.
    stopperPid: () => recorded(stopperFile),
    tree: () =>
      erp.pid()
        ? [erp.pid(), erp.workerPid(), erp.detachedPid(), ...erp.leaderPids(), ...(stopper ? [erp.stopperPid()] : [])]
        : null,
    openPort: () => fs.writeFileSync(goFile, ''),
  };
  return erp;
}

// Whether something accepts connections on 127.0.0.1:port.
export function portOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

// A listener on 127.0.0.1:port that never accepts: a node process that opens the
// port with the smallest accept queue and is then stopped, as a hung development
// server is; a few connections fill its queue, after which the system drops every
// further handshake. end() lets it go.
export async function startStuckListener(port) {
  const listener = spawn(
    process.execPath,
    ['-e', `require('node:net').createServer().listen({ port: ${port}, host: '127.0.0.1', backlog: 1 }, () => console.log('up'))`],
    { stdio: ['ignore', 'pipe', 'ignore'] },
  );
  await new Promise((resolve, reject) => {
    listener.stdout.once('data', resolve);
    listener.once('exit', () => reject(new Error('the listener could not open its port')));
  });
  process.kill(listener.pid, 'SIGSTOP');
  const fillers = [];
  for (let i = 0; i < 4; i += 1) {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.on('error', () => undefined);
    fillers.push(socket);
  }
  await new Promise((resolve) => setTimeout(resolve, 500));
  return {
    async end() {
      for (const socket of fillers) socket.destroy();
      const gone = new Promise((resolve) => listener.once('exit', resolve));
      process.kill(listener.pid, 'SIGKILL');
      await gone;
    },
  };
}
