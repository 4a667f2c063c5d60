// Runs node tests (`node run.mjs --test [options] <files or folders>`) and ends as
// skips.mjs says: a run that passed but skipped a test exits 77.
import { spawn } from 'node:child_process';
import { once } from 'node:events';

import { outcome, reportingSkips } from './skips.mjs';

const run = reportingSkips(process.argv.slice(2));
const child = spawn(process.execPath, run.args, { stdio: 'inherit' });
const [code, signal] = await once(child, 'exit');
process.exitCode = outcome(signal ? 1 : code, run.skips());
