// Finds the processes a test run left behind. The run marks everything it starts with a
// fresh value of one environment variable, which every child inherits; so this finds them
// however far they moved from their parent (daemons, orphans), and nothing of other runs.
import crypto from 'node:crypto';
import fs from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

export const freshMark = (label) => `${label}-${process.pid}-${crypto.randomBytes(6).toString('hex')}`;

// Processes other than this one whose environment holds `name=value`: [{pid, name, command}].
export function marked(name, value) {
  const entry = `${name}=${value}`;
  const found = [];
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid) || Number(pid) === process.pid) continue;
    try {
      if (!fs.readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(entry)) continue;
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').join(' ').trim();
      found.push({ pid: Number(pid), name: fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim(), command });
    } catch {
      // ended while we looked, or not ours to read
    }
  }
  return found;
}

// What is still there after a bounded while: processes told to end a moment ago may
// still be on their way out.
export async function leftAfter(name, value, { timeout = 5000 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const left = marked(name, value);
    if (left.length === 0 || Date.now() > end) return left;
    await sleep(100);
  }
}
