// A framed instance page that would keep the user in: with dialog after
// dialog, or by looping without yielding, which freezes the program's title
// bar with it (the two pages share one web process). The user stops a page's
// further dialogs from its second one on, and is offered, over the window, to
// wait for a page that stopped answering or to leave the instance; leaving
// gets to the connect view, also after a restart. Everything the user does
// here is real X input on the program's own dialogs, read through the
// accessibility tree; a page busy for a moment gets no offer.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

import { FakeInstance } from './harness/fake_instance.mjs';
import { HANG_MS, launch, programs, removeProfile, sleep, startDisplay, tempDir, waitFor } from './harness/program.mjs';
import { click, dialogTexts, find, geometry, pointerTo, startWindowManager, type, waitForActiveButton, waitForText, windowsNamed, x11 } from './harness/ui.mjs';
import { ELEMENT } from './harness/webdriver.mjs';

// The accessibility bridge stays on: the dialogs' texts are read through it.
const env = { CALVEX_LOCAL_ERP: undefined, WEBKIT_DISABLE_DMABUF_RENDERER: '1', NO_AT_BRIDGE: undefined };

const stopLabel = 'Keine weiteren Dialoge dieser Seite zulassen';
const offerHeading = 'Die Seite der Instanz reagiert nicht.';
const offerText = 'Du kannst warten, bis sie wieder reagiert, oder die Instanz verlassen.';
// Bounded only against a hang: a page that loops keeps a core busy, and the machine may be busy with more.
const untilOffer = { timeout: HANG_MS, what: 'the offer to wait or leave' };

let display;
let wm;
before(async () => {
  display = await startDisplay();
  wm = await startWindowManager(display);
});
after(async () => {
  await wm?.stop();
  await display?.stop();
});

// Starts the program in `profile` (a folder of its own when none is given),
// connected to the instance at `origin`, its page `css` in the frame.
async function startConnected(origin, css, profile) {
  const app = await launch({ program: programs.desktop, display, profile, env: { ...env, HOME: tempDir('calvex-home-') }, prompts: 'ignore' });
  try {
    await app.ready();
    await waitForText(app.session, 'label[for="instance-domain"]', 'Instanz-Domain', 'the connect form');
    await type(app.session, '#instance-domain', origin.replace('http://', ''));
    await click(app.session, 'button.login-form-submit');
    await waitFor(async () => (await inFrames(app.session, 'return !!document.querySelector(arguments[0])', css).catch(() => false)), {
      what: 'the instance in the frame',
    });
  } catch (error) {
    await app.stop();
    throw error;
  }
  return app;
}

// Runs `script` in the instance's frame and comes back to the application page.
async function inFrames(session, script, ...args) {
  await session.switchToFrame({ [ELEMENT]: await find(session, 'iframe[title="Calvex"]') });
  try {
    return await session.execute(script, ...args);
  } finally {
    await session.call('POST', '/frame', { id: null });
  }
}

const textsOf = (app, title) => dialogTexts(display, app.busAddress, title);

// The one dialog named `title` that the program shows, once its texts can be read.
async function waitForDialog(app, title, { timeout } = {}) {
  return waitFor(() => {
    const [dialog, ...more] = windowsNamed(display, title);
    assert.equal(more.length, 0, `one dialog "${title}" at a time`);
    const texts = dialog && textsOf(app, title);
    return texts?.length ? { dialog, texts } : null;
  }, { timeout, what: `the dialog "${title}"` });
}

function keys(dialog, ...pressed) {
  x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
  for (const key of pressed) x11(display, 'xdotool', 'key', '--clearmodifiers', key);
}

// The user's key to a dialog that acts, once it answers: it takes no input for a
// moment after it comes into sight or back to the front.
async function choose(app, dialog, title, label, key) {
  x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
  await waitForActiveButton(display, app.busAddress, title, label);
  x11(display, 'xdotool', 'key', '--clearmodifiers', key);
}

const gone = (title, dialog) => waitFor(() => !windowsNamed(display, title).includes(dialog), { what: `"${title}" to close` });
const checkBoxes = (texts) => texts.filter(([kind]) => kind === 'check').map(([, text]) => text);

// A real click in the program's window on the application page's element `css`.
async function pointAt(session, css) {
  const [x, y] = await session.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return [r.left + r.width / 2, r.top + r.height / 2];`,
    css,
  );
  const [main] = windowsNamed(display, 'Calvex Desktop');
  const at = geometry(display, main);
  return () => {
    pointerTo(display, at.x + x, at.y + y);
    x11(display, 'xdotool', 'click', '1');
  };
}

// A real click into the middle of the program's window, where the instance's page is.
function clickIntoPage() {
  const [main] = windowsNamed(display, 'Calvex Desktop');
  const at = geometry(display, main);
  pointerTo(display, at.x + at.width / 2, at.y + at.height / 2);
  x11(display, 'xdotool', 'click', '1');
}

describe('a framed page that opens dialog after dialog', () => {
  let instance;
  let app;
  before(async () => {
    instance = await new FakeInstance().start();
    app = await startConnected(`http://127.0.0.1:${instance.port}`, '#erp');
  });
  after(async () => {
    await app?.stop();
    await instance?.close();
  });
  const title = () => `Nachricht von http://127.0.0.1:${instance.port}`;

  // `dialogs` run one after another in the page, from a timer; what each
  // returned is kept for `answers`.
  const run = (dialogs) =>
    inFrames(
      app.session,
      `window.__answers = null;
       const dialogs = arguments[0];
       setTimeout(() => {
         const answers = [];
         for (const [kind, message] of dialogs) {
           const value = kind === 'prompt' ? prompt(message, 'Vorschlag') : window[kind](message);
           answers.push(value === undefined ? '(none)' : value);
         }
         window.__answers = answers;
       });`,
      dialogs,
    );
  const answers = () => waitFor(() => inFrames(app.session, 'return window.__answers;'), { what: "the page's answers" });
  const reload = async () => {
    await inFrames(app.session, 'location.reload();');
    await waitFor(async () => (await inFrames(app.session, 'return document.querySelector("#erp")?.textContent').catch(() => null)) === 'ERP Web UI', {
      what: 'the page again',
    });
  };

  test("a page's single alert shows no check box and answers as usual", async () => {
    await reload();
    await run([['alert', 'Gespeichert']]);
    const { dialog, texts } = await waitForDialog(app, title());
    assert.ok(texts.some(([kind, text]) => kind === 'label' && text === 'Gespeichert'));
    assert.deepEqual(checkBoxes(texts), []);
    keys(dialog, 'Return');
    await gone(title(), dialog);
    assert.deepEqual(await answers(), ['(none)']);
  });

  test('from the second dialog on the user can stop the rest, which are cancelled unseen until a new document', async () => {
    await reload();
    const kinds = ['alert', 'confirm', 'prompt'];
    await run(Array.from({ length: 50 }, (_, i) => [kinds[i % 3], `Dialog ${i + 1}`]));
    const first = await waitForDialog(app, title());
    assert.deepEqual(checkBoxes(first.texts), [], 'the first dialog offers no stop');
    keys(first.dialog, 'Return');
    await gone(title(), first.dialog);

    // The second, a confirm: ticked with its key, and accepted.
    const second = await waitFor(async () => {
      const shown = await waitForDialog(app, title());
      return shown.texts.some(([kind, text]) => kind === 'label' && text === 'Dialog 2') ? shown : null;
    }, { what: 'the second dialog' });
    assert.deepEqual(checkBoxes(second.texts), [stopLabel]);
    keys(second.dialog, 'alt+k', 'Return');
    await gone(title(), second.dialog);

    // The other 48 never show: the loop ends without another answer from the user.
    const got = await answers();
    assert.deepEqual(got.slice(0, 2), ['(none)', true], "the user's own answers");
    const cancelled = { alert: '(none)', confirm: false, prompt: null };
    assert.deepEqual(got.slice(2), Array.from({ length: 48 }, (_, i) => cancelled[kinds[(i + 2) % 3]]));
    assert.deepEqual(windowsNamed(display, title()), []);

    // Frames the page makes itself are no new page: still stopped.
    const nested = await inFrames(
      app.session,
      `const frame = document.createElement('iframe');
       frame.srcdoc = '<p>Eingebettet</p>';
       document.body.append(frame);
       return new Promise((resolve) => { frame.onload = () => resolve(frame.contentWindow.confirm('Verschachtelt')); });`,
    );
    assert.equal(nested, false);

    // A new document of the frame shows dialogs again, and offers the stop from its second.
    await reload();
    await run([['alert', 'Neu 1'], ['confirm', 'Neu 2']]);
    const again = await waitForDialog(app, title());
    assert.deepEqual(checkBoxes(again.texts), []);
    keys(again.dialog, 'Return');
    await gone(title(), again.dialog);
    const next = await waitFor(async () => {
      const shown = await waitForDialog(app, title());
      return shown.texts.some(([kind, text]) => kind === 'label' && text === 'Neu 2') ? shown : null;
    }, { what: 'the second dialog of the new document' });
    assert.deepEqual(checkBoxes(next.texts), [stopLabel]);
    keys(next.dialog, 'Escape');
    await gone(title(), next.dialog);
    assert.deepEqual(await answers(), ['(none)', false]);
  });
});

// An instance whose page loops with `loop` once it is told to (the first
// request for /go after release()); until then it is an ordinary page.
async function loopingInstance(loop) {
  const held = [];
  let released = false;
  const server = http.createServer((req, res) => {
    const path = new URL(req.url, 'http://host').pathname;
    const json = (value) => res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(value));
    if (path === '/api/health') return json({ ok: true });
    if (path === '/api/gateway') return json({ success: true, data: { name: 'Muster GmbH', logoUrl: null } });
    if (path === '/go') return released ? res.end('go') : held.push(res);
    if (path === '/') {
      return res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' }).end(
        '<!doctype html><html lang="de"><title>Muster ERP</title><h1 id="erp">ERP Web UI</h1>' +
          `<script>fetch('/go').then(() => setTimeout(() => { ${loop} }));</script>`,
      );
    }
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    release() {
      released = true;
      for (const res of held.splice(0)) res.end('go');
    },
    close: () => new Promise((done) => (server.closeAllConnections(), server.close(done))),
  };
}

describe('a framed page that loops without end', () => {
  const loops = [
    {
      what: 'with alert',
      loop: "for (;;) alert('Bitte bestätigen');",
      // The user answers the first and stops the rest from the second; then the
      // loop spins without yielding.
      async stopDialogs(app, title) {
        const first = await waitForDialog(app, title);
        assert.deepEqual(checkBoxes(first.texts), []);
        keys(first.dialog, 'Return');
        await gone(title, first.dialog);
        const second = await waitForDialog(app, title);
        assert.deepEqual(checkBoxes(second.texts), [stopLabel]);
        keys(second.dialog, 'alt+k', 'Return');
        await gone(title, second.dialog);
      },
    },
    { what: 'without dialogs', loop: 'for (;;) {}', async stopDialogs() {} },
  ];
  for (const l of loops) {
    test(`${l.what}: the user leaves to the connect view, which a restart opens too`, async () => {
      const instance = await loopingInstance(l.loop);
      const profile = tempDir('calvex-profile-');
      try {
        const app = await startConnected(instance.origin, '#erp', profile);
        try {
          const disconnect = await pointAt(app.session, 'button[title="Instanz trennen"]');
          instance.release();
          await l.stopDialogs(app, `Nachricht von ${instance.origin}`);
          // "Trennen", which the frozen page cannot take.
          disconnect();
          const offer = await waitForDialog(app, offerHeading, untilOffer);
          assert.deepEqual(offer.texts, [
            ['label', offerHeading],
            ['label', offerText],
            ['button', 'Warten'],
            ['button', 'Instanz verlassen'],
          ]);
          await choose(app, offer.dialog, offerHeading, 'Instanz verlassen', 'alt+i');
          await gone(offerHeading, offer.dialog);
          // The connect view, in the window the user has before them.
          await waitFor(() => {
            const texts = textsOf(app, 'Calvex Desktop');
            return texts?.some(([kind, text]) => kind === 'button' && text === 'Verbinden') ? texts : null;
          }, { what: 'the connect view' });
        } finally {
          await app.stop();
        }

        const restarted = await launch({ program: programs.desktop, display, profile, env: { ...env, HOME: tempDir('calvex-home-') } });
        try {
          await restarted.ready();
          await waitForText(restarted.session, 'label[for="instance-domain"]', 'Instanz-Domain', 'the connect form');
          const stored = await restarted.session.execute(
            "return ['instanceUrl', 'desktopToken', 'desktopUserEmail'].map((key) => localStorage.getItem(key));",
          );
          assert.deepEqual(stored, [null, null, null]);
        } finally {
          await restarted.stop();
        }
      } finally {
        removeProfile(profile);
        await instance.close();
      }
    });
  }

  test("the window manager's close over the offer ends the program", async () => {
    const instance = await loopingInstance('for (;;) {}');
    try {
      const app = await startConnected(instance.origin, '#erp');
      try {
        instance.release();
        clickIntoPage();
        const offer = await waitForDialog(app, offerHeading, untilOffer);
        const [main] = windowsNamed(display, 'Calvex Desktop');
        execFileSync(process.env.CALVEX_WM_CLOSE, [main], { env: { ...process.env, DISPLAY: display.display } });
        await app.waitForExit();
        assert.deepEqual(windowsNamed(display, offerHeading).filter((id) => id === offer.dialog), []);
      } finally {
        await app.stop();
      }
    } finally {
      await instance.close();
    }
  });
});

describe('a framed page that is busy', () => {
  // The page runs a job on every click into it, and reports each one done.
  let server;
  let app;
  let clicksDone = 0;
  let busyUntilReleased = false;
  before(async () => {
    server = http.createServer((req, res) => {
      const path = new URL(req.url, 'http://host').pathname;
      const json = (value) => res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(value));
      if (path === '/api/health') return json({ ok: true });
      if (path === '/api/gateway') return json({ success: true, data: { name: 'Muster GmbH', logoUrl: null } });
      if (path === '/done') return (clicksDone += 1), res.end();
      if (path === '/busy') return res.end(busyUntilReleased ? 'yes' : 'no');
      if (path === '/') {
        return res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(
          '<!doctype html><html lang="de"><title>Muster ERP</title>' +
            '<body style="margin:0;height:100vh"><h1 id="erp">ERP Web UI</h1><script>' +
            // A short job measures its own time; a long one holds the page, without
            // yielding, until the test lets it go.
            'const stillBusy = () => { const x = new XMLHttpRequest(); x.open("GET", "/busy", false); x.send(); return x.responseText === "yes"; };' +
            'document.onclick = () => {' +
            '  if (stillBusy()) { while (stillBusy()) {} } else { const end = Date.now() + 1500; while (Date.now() < end) {} }' +
            '  fetch("/done");' +
            '};</script></body>',
        );
      }
      res.writeHead(404).end();
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    app = await startConnected(`http://127.0.0.1:${server.address().port}`, '#erp');
  });
  after(async () => {
    await app?.stop();
    await new Promise((done) => (server.closeAllConnections(), server.close(done)));
  });

  test('for a second or two: no offer', async () => {
    const before = clicksDone;
    clickIntoPage();
    let offered = false;
    await waitFor(() => {
      offered ||= windowsNamed(display, offerHeading).length > 0;
      return clicksDone >= before + 1;
    }, { interval: 50, what: 'the job done' });
    // A process counts as unresponsive after three seconds without an answer,
    // and the offer waits longer still: watched past that, with the user
    // pressing again meanwhile, as an impatient user does.
    clickIntoPage();
    const end = Date.now() + 6000;
    while (Date.now() < end) {
      offered ||= windowsNamed(display, offerHeading).length > 0;
      await sleep(50);
    }
    assert.equal(offered, false);
  });

  test('until it answers again: the offer, again after waiting, and gone by itself once it answers', async () => {
    busyUntilReleased = true;
    const before = clicksDone;
    clickIntoPage();
    const offer = await waitForDialog(app, offerHeading, untilOffer);
    await choose(app, offer.dialog, offerHeading, 'Warten', 'alt+w');
    await gone(offerHeading, offer.dialog);
    // Still not answering: offered again.
    const again = await waitForDialog(app, offerHeading, untilOffer);
    busyUntilReleased = false;
    await gone(offerHeading, again.dialog);
    await waitFor(() => clicksDone >= before + 1, { what: 'the job done' });
    // Still connected: the instance stays in its frame.
    assert.equal(await inFrames(app.session, 'return document.querySelector("#erp")?.textContent'), 'ERP Web UI');
  });
});
