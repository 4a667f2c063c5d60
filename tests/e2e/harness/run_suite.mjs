// Runs one end-to-end test file under node's test runner, then checks that it left no
// process behind (programs, Xvfb, WebKitWebDriver, dbus daemons, servers). What is left
// fails the suite by name and is ended, so that it cannot disturb the suites after it;
// otherwise the suite's own exit code stands, and a suite that passed but skipped a test
// exits 77 (skipped), naming what it skipped.
//   node harness/run_suite.mjs [--own-network] --test [node options] <file.test.mjs>
// With --own-network the suite runs in a network namespace of its own with only a loopback
// device, where the fixed ports it needs are free whatever listens on this machine's
// 127.0.0.1; where no namespace can be made (no unshare, no right to it), it runs here.
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';

import { outcome, reportingSkips } from '../../support/node_tests/skips.mjs';
import { freshMark, leftAfter } from './leftovers.mjs';

const MARK = 'CALVEX_E2E_SUITE';
const OWN_NETWORK = '--own-network';
const ownNetwork = process.argv.includes(OWN_NETWORK);
const args = process.argv.slice(2).filter((arg) => arg !== OWN_NETWORK);
const file = args.at(-1);
const mark = freshMark(path.basename(file, '.test.mjs'));

// The command that starts a program in a new network namespace whose loopback is up, or
// null where that cannot be done. Root makes one directly; anyone else through a user
// namespace of their own, where the system allows that.
function inOwnNetwork() {
  const bringUpLoopback = ['sh', '-c', 'ip link set lo up && exec "$@"', 'sh'];
  for (const unshare of [['unshare', '--net'], ['unshare', '--map-root-user', '--net']]) {
    const probe = spawnSync(unshare[0], [...unshare.slice(1), ...bringUpLoopback, 'true'], { stdio: 'ignore' });
    if (probe.status === 0) return [...unshare, ...bringUpLoopback];
  }
  return null;
}

const namespace = ownNetwork ? inOwnNetwork() : null;
if (ownNetwork && !namespace) {
  console.error(`${path.basename(file)}: no network namespace of its own here; it shares this machine's`);
}
const run = reportingSkips(args);
const [command, ...commandArgs] = [...(namespace ?? []), process.execPath, ...run.args];
const runner = spawn(command, commandArgs, {
  stdio: 'inherit',
  env: { ...process.env, [MARK]: mark },
});
const [code, signal] = await once(runner, 'exit');
let status = outcome(signal ? 1 : code, run.skips());

const left = await leftAfter(MARK, mark);
if (left.length > 0) {
  console.error(`${path.basename(file)} left ${left.length} process(es) running:`);
  for (const { pid, name, command } of left) console.error(`  ${name} (pid ${pid}): ${command.slice(0, 200)}`);
  for (const { pid } of left) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  status = 1;
}
process.exitCode = status;
