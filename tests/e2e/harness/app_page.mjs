// The application page driven from inside, for the suites that send it calls
// of every size: one program for the suite, and async scripts run in the page.
import { after, before } from 'node:test';

import { HANG_MS, launch, programs, startDisplay } from './program.mjs';

// One program (without a local server) for the suite's tests; the driver's script time
// limit (launch) leaves room for calls of tens of MiB. `suite.app` is it once started.
export function programForSuite() {
  const suite = {};
  before(async () => {
    suite.display = await startDisplay();
    suite.app = await launch({
      program: programs.desktop,
      display: suite.display,
      env: { CALVEX_LOCAL_ERP: undefined },
    });
    await suite.app.ready();
  });
  after(async () => {
    await suite.app?.stop();
    await suite.display?.stop();
  });
  return suite;
}

// Runs `body`, the text of an async function, in the application page and
// resolves with what it returns ({ thrown } when it throws). In its scope:
//   I                  the bridge;
//   args               the further arguments;
//   send(command, body)           a raw call with the text `body`, as { status, body };
//   call(command, args, padMiB)   a raw call of `args` with `padMiB` MiB of padding
//                                 the command does not read;
//   until(check, ms)   waits until `check()` holds or `ms` pass (by default the bound
//                      against a hang, HANG_MS: for what the program does);
//   deliveriesOf(mark) counts the event deliveries whose payload holds `mark`
//                      (the delivery script parses each payload in the page,
//                      whichever listener it is for).
export function inAppPage(session, body, ...args) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const args = Array.from(arguments).slice(0, -1);
     const I = window.__CALVEX_INTERNALS__;
     const send = async (command, body) => {
       const r = await fetch('ipc://localhost/' + encodeURIComponent(command),
         { method: 'POST', headers: { 'Content-Type': 'application/json' }, body });
       return { status: r.status, body: await r.json() };
     };
     const call = (command, callArgs, padMiB) =>
       send(command, JSON.stringify({ ...callArgs, pad: 'p'.repeat(padMiB * 1024 * 1024) }));
     const deliveriesOf = (mark) => {
       const seen = { count: 0 };
       const parse = JSON.parse;
       JSON.parse = function (text, reviver) {
         if (typeof text === 'string' && text.includes(mark)) seen.count += 1;
         return parse.call(this, text, reviver);
       };
       return seen;
     };
     const until = async (check, ms = ${HANG_MS}) => {
       const end = Date.now() + ms;
       while (!check() && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
     };
     (async () => { ${body} })().then(done, (e) => done({ thrown: String(e && e.message ? e.message : e) }));`,
    ...args,
  );
}
