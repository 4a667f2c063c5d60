// Runs one end-to-end test file under node's test runner, then checks that it left no
// process behind (programs, Xvfb, WebKitWebDriver, dbus daemons, servers). What is left
// fails the suite by name and is ended, so that it cannot disturb the suites after it;
// otherwise the suite's own exit code stands (77: skipped).
//   node harness/run_suite.mjs [node options, e.g. --test] <file.test.mjs>
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';

import { freshMark, leftAfter } from './leftovers.mjs';

const MARK = 'CALVEX_E2E_SUITE';
const args = process.argv.slice(2);
const file = args.at(-1);
const mark = freshMark(path.basename(file, '.test.mjs'));

const runner = spawn(process.execPath, args, {
  stdio: 'inherit',
  env: { ...process.env, [MARK]: mark },
});
const [code, signal] = await once(runner, 'exit');
let status = signal ? 1 : code;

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
