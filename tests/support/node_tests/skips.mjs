// Node's test runner exits 0 when some of its tests were skipped, which CTest would count as
// a pass. A run of node tests here therefore writes its skips to a file of its own and ends
// with exit code 77 (SKIP_RETURN_CODE of those tests) when it passed but skipped any: the
// closing lines of the test command then show it as skipped. A failure still wins.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const SKIPPED = 77;
const REPORTER = fileURLToPath(new URL('./skipped_reporter.mjs', import.meta.url));

// `args` (node's own, --test among them) with the skips written to a fresh file and, on
// standard output, the TAP report that node writes to a pipe without these options;
// `skips()` reads what was skipped once the run ended.
export function reportingSkips(args) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'calvex-node-tests-'));
  const file = path.join(folder, 'skipped');
  const reporters = [
    '--test-reporter=tap',
    '--test-reporter-destination=stdout',
    `--test-reporter=${REPORTER}`,
    `--test-reporter-destination=${file}`,
  ];
  const at = args.indexOf('--test');
  if (at < 0) throw new Error('node tests are run with --test');
  return {
    args: [...args.slice(0, at + 1), ...reporters, ...args.slice(at + 1)],
    skips() {
      const text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
      fs.rmSync(folder, { recursive: true, force: true });
      return text.split('\n').filter(Boolean);
    },
  };
}

// The exit code of a run that ended with `code` and skipped `skipped`, saying what was skipped.
export function outcome(code, skipped) {
  if (code !== 0 || skipped.length === 0) return code;
  console.error(`${skipped.length} test(s) skipped:`);
  for (const line of skipped) console.error(`  ${line}`);
  return SKIPPED;
}
