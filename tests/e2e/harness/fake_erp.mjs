// A local ERP installation as the program looks for it: a folder with
// package.json and node_modules, whose Next script is a stand-in server (the
// real ERP is not available here). It records its process id and opens its
// port when the test calls openPort().
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

export function createFakeErp(dir) {
  const root = path.join(dir, 'tesk-erp-v2');
  const bin = path.join(root, 'node_modules', 'next', 'dist', 'bin');
  fs.mkdirSync(bin, { recursive: true });
  fs.writeFileSync(path.join(root, 'package.json'), '{"name":"tesk-erp-v2","private":true}\n');
  const pidFile = path.join(dir, 'erp.pid');
  const goFile = path.join(dir, 'erp.go');
  fs.writeFileSync(
    path.join(bin, 'next'),
    `// Stand-in for "next dev": serves one page on -H/-p once the test says so.
const http = require('node:http');
const fs = require('node:fs');
const args = process.argv.slice(2);
const host = args[args.indexOf('-H') + 1];
const port = Number(args[args.indexOf('-p') + 1]);
fs.writeFileSync(${JSON.stringify(pidFile)}, String(process.pid));
const wait = setInterval(() => {
  if (!fs.existsSync(${JSON.stringify(goFile)})) return;
  clearInterval(wait);
  http.createServer((req, res) => res.end('<!doctype html><title>ERP</title>ERP')).listen(port, host);
}, 50);
`,
  );
  return {
    root,
    pid: () => (fs.existsSync(pidFile) ? Number(fs.readFileSync(pidFile, 'utf8')) : null),
    openPort: () => fs.writeFileSync(goFile, ''),
  };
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
