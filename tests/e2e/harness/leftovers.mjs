// Finds the processes a test run left behind. The run marks everything it starts with a
// fresh value of one environment variable, which every child inherits; so this finds them
// however far they moved from their parent (daemons, orphans), and nothing of other runs.
import crypto from 'node:crypto';
import fs from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

import { HANG_MS } from './hang.mjs';

export const freshMark = (label) => `${label}-${process.pid}-${crypto.randomBytes(6).toString('hex')}`;

// A file of /proc/<pid> as latin1 text, '' when it cannot be read. A process whose main
// thread has ended while others run on (pthread_exit in main) shows as a zombie, and its
// environment and command line only through those other threads.
function readOr(file, fallback) {
  try {
    return fs.readFileSync(file, 'latin1');
  } catch {
    return fallback;
  }
}

function procText(pid, file) {
  const own = readOr(`/proc/${pid}/${file}`, '');
  if (own !== '' || !/\) Z/.test(readOr(`/proc/${pid}/stat`, ''))) return own;
  let threads = [];
  try {
    threads = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    // ended while we looked
  }
  for (const tid of threads) {
    const text = readOr(`/proc/${pid}/task/${tid}/${file}`, '');
    if (text !== '') return text;
  }
  return '';
}

// Processes other than this one whose environment holds `name=value`: [{pid, name, command}].
export function marked(name, value) {
  const entry = `${name}=${value}`;
  const found = [];
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid) || Number(pid) === process.pid) continue;
    try {
      if (!procText(pid, 'environ').split('\0').includes(entry)) continue;
      const command = Buffer.from(procText(pid, 'cmdline'), 'latin1').toString('utf8').split('\0').join(' ').trim();
      found.push({ pid: Number(pid), name: fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(), command });
    } catch {
      // ended while we looked, or not ours to read
    }
  }
  return found;
}

// What is still there after a bounded while: processes told to end a moment ago may
// still be on their way out, for long on a busy machine; only a leak takes the whole bound.
export async function leftAfter(name, value, { timeout = HANG_MS } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const left = marked(name, value);
    if (left.length === 0 || Date.now() > end) return left;
    await sleep(100);
  }
}
