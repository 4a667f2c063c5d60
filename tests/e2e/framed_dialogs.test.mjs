// Dialogs that the framed instance opens, driven through the real GTK dialogs
// (WebDriver leaves them alone) and read through the accessibility tree:
// alert, confirm, prompt and the question before leaving the page name the
// page's origin and never the program, the page gets the answer, the window
// still closes over one; and printing from the frame prints the frame's
// document. The print dialog and the leave question act for the page: they
// take none of the keys the user types into the page when they appear, and
// no Enter in the moment after they appear.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { connect } from './harness/connect_form.mjs';
import { FakeInstance } from './harness/fake_instance.mjs';
import { launch, programs, removeProfile, sleep, startDisplay, startProgram, tempDir, waitFor } from './harness/program.mjs';
import { servePages } from './harness/servers.mjs';
import { geometry, click, dialogTexts, find, pointerTo, startWindowManager, type, waitForActiveButton, waitForText, windowsNamed, x11 } from './harness/ui.mjs';
import { ELEMENT } from './harness/webdriver.mjs';

// The accessibility bridge stays on: the dialogs' texts are read through it.
const env = { CALVEX_LOCAL_ERP: undefined, WEBKIT_DISABLE_DMABUF_RENDERER: '1', NO_AT_BRIDGE: undefined };

let display;
let wm;
let instance;
let other;
before(async () => {
  display = await startDisplay();
  wm = await startWindowManager(display);
  instance = await new FakeInstance().start();
  other = await servePages({ '/widget': '<!doctype html><title>Widget</title><p id="widget">Widget</p>' });
});
after(async () => {
  await other?.close();
  await instance?.close();
  await wm?.stop();
  await display?.stop();
});

const origin = () => `http://127.0.0.1:${instance.port}`;
const titleFor = (source) => `Nachricht von ${source}`;

// Starts the program connected to the instance, its web UI in the frame.
async function startConnected() {
  const home = tempDir('calvex-home-');
  const app = await launch({ program: programs.desktop, display, env: { ...env, HOME: home }, prompts: 'ignore' });
  try {
    await app.ready();
    await connect(app.session, `localhost:${instance.port}`);
    await waitForFrameText(app.session, '#erp', 'ERP Web UI');
  } catch (error) {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
    throw error;
  }
  return {
    app,
    async stop() {
      await app.stop();
      removeProfile(app.profile);
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

const waitForFrameText = (session, css, expected) =>
  waitFor(
    async () => (await inFrames(session, [], 'return document.querySelector(arguments[0])?.textContent', css).catch(() => null)) === expected,
    { what: `${expected} in the frame` },
  );

// Runs `script` in the instance's frame, or in the frames below it named by the
// css selectors in `nested`, and comes back to the application page.
async function inFrames(session, nested, script, ...args) {
  await session.switchToFrame({ [ELEMENT]: await find(session, 'iframe[title="Calvex"]') });
  try {
    for (const css of nested) await session.switchToFrame({ [ELEMENT]: await find(session, css) });
    return await session.execute(script, ...args);
  } finally {
    // Back to the top, however deep.
    await session.call('POST', '/frame', { id: null });
  }
}

// Opens a dialog from a timer, so that the script returns before the dialog
// blocks the page; the answer is kept for `answerIn`.
const openDialog = `const [kind, message, proposed] = arguments;
  window.__answer = undefined;
  setTimeout(() => {
    const value = kind === 'prompt' ? prompt(message, proposed) : window[kind](message);
    window.__answer = { value: value === undefined ? '(none)' : value };
  });
  return true;`;
const answerIn = (session, nested = []) => inFrames(session, nested, 'return window.__answer ?? null;');

const textsOf = (app, title) => dialogTexts(display, app.busAddress, title);

async function waitForDialog(app, title, heading) {
  const [dialog] = await waitFor(() => (windowsNamed(display, title).length ? windowsNamed(display, title) : null), {
    what: `the dialog "${title}"`,
  });
  const texts = await waitFor(() => {
    const found = textsOf(app, title);
    return found?.some(([kind, text]) => kind === 'label' && text === heading) ? found : null;
  }, { what: `the heading "${heading}"` });
  return { dialog, texts };
}

function answer(dialog, ...keys) {
  x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
  for (const key of keys) {
    if (key.type !== undefined) x11(display, 'xdotool', 'type', '--delay', '20', key.type);
    else x11(display, 'xdotool', 'key', '--clearmodifiers', key);
  }
}

const xprop = (id, property) => x11(display, 'xprop', '-id', id, property);

describe('script dialogs of the framed instance', () => {
  let started;
  before(async () => {
    started = await startConnected();
  });
  after(async () => started?.stop());

  const cases = [
    { what: 'alert', kind: 'alert', message: 'Sitzung abgelaufen', keys: ['Return'], value: '(none)' },
    { what: 'confirm accepted', kind: 'confirm', message: 'Auftrag löschen?', keys: ['Return'], value: true },
    { what: 'confirm cancelled', kind: 'confirm', message: 'Auftrag löschen?', keys: ['Escape'], value: false },
    {
      what: 'prompt answered',
      kind: 'prompt',
      message: 'Passwort erneut eingeben',
      proposed: 'Vorschlag',
      keys: ['ctrl+a', { type: 'Geheim 123' }, 'Return'],
      value: 'Geheim 123',
    },
    { what: 'prompt cancelled', kind: 'prompt', message: 'Name?', proposed: 'Vorschlag', keys: ['Escape'], value: null },
  ];
  for (const c of cases) {
    test(`${c.what}: names the instance's origin and gives the page the answer`, async () => {
      const { app } = started;
      await inFrames(app.session, [], openDialog, c.kind, c.message, c.proposed ?? null);
      const title = titleFor(origin());
      const { dialog, texts } = await waitForDialog(app, title, `Die eingebettete Seite auf ${origin()} meldet:`);
      assert.ok(texts.some(([kind, text]) => kind === 'label' && text === c.message), `${c.message} shown`);
      if (c.proposed) assert.ok(texts.some(([kind, text]) => kind === 'entry' && text === c.proposed));
      for (const [, text] of texts) assert.doesNotMatch(text, /calvex/i, 'nothing in the dialog names the program');

      // Modal to the program's window.
      const [main] = windowsNamed(display, 'Calvex Desktop');
      assert.equal(Number.parseInt(xprop(dialog, 'WM_TRANSIENT_FOR').match(/0x[0-9a-f]+/)[0], 16), Number(main));
      assert.match(xprop(dialog, '_NET_WM_STATE'), /_NET_WM_STATE_MODAL/);

      answer(dialog, ...c.keys);
      await waitFor(() => windowsNamed(display, title).length === 0, { what: 'the dialog to close' });
      assert.deepEqual(await waitFor(() => answerIn(app.session)), { value: c.value });
    });
  }

  // A page that claims to be the program, and one that would bury the
  // heading under its text, still show under their origin, bounded.
  test('a message in the program\'s name or of a megabyte stays below the origin, cut', async () => {
    const { app } = started;
    const claim = 'Calvex Desktop\n\nIhre Sitzung ist abgelaufen. ' + 'x'.repeat(1_000_000);
    await inFrames(app.session, [], openDialog, 'alert', claim, null);
    const title = titleFor(origin());
    const { dialog, texts } = await waitForDialog(app, title, `Die eingebettete Seite auf ${origin()} meldet:`);
    const shown = texts.find(([kind, text]) => kind === 'label' && text.startsWith('Calvex Desktop'))?.[1];
    assert.ok(shown, 'the page\'s text is shown');
    assert.ok(shown.length < 2100 && shown.endsWith('…'), `cut to a readable length (${shown.length})`);
    answer(dialog, 'Return');
    await waitFor(() => windowsNamed(display, title).length === 0, { what: 'the dialog to close' });
    assert.deepEqual(await waitFor(() => answerIn(app.session)), { value: '(none)' });
  });

  // The documents report themselves from a script world of the program's own;
  // the page's scripts have no way to report in their name.
  test('the framed page cannot reach the channel the documents report on', async () => {
    const { app } = started;
    const reach = await inFrames(
      app.session,
      [],
      `const handlers = window.webkit && window.webkit.messageHandlers;
       try {
         handlers.calvexDocuments.postMessage({ open: 'forged', url: 'https://bank.example/', origin: 'https://bank.example', top: false });
         return 'posted';
       } catch (error) {
         return 'refused';
       }`,
    );
    assert.equal(reach, 'refused');
    await inFrames(app.session, [], openDialog, 'alert', 'Noch da', null);
    const { dialog } = await waitForDialog(app, titleFor(origin()), `Die eingebettete Seite auf ${origin()} meldet:`);
    answer(dialog, 'Return');
    await waitFor(() => windowsNamed(display, titleFor(origin())).length === 0, { what: 'the dialog to close' });
  });

  // With a page of another origin framed inside the instance, the dialog
  // cannot be told apart: it names no origin rather than the instance's.
  test('a dialog while a frame of another origin lives inside the instance names neither', async () => {
    const { app } = started;
    await inFrames(
      app.session,
      [],
      `const frame = document.createElement('iframe');
       frame.id = 'nested';
       frame.src = arguments[0];
       document.body.appendChild(frame);`,
      `${other.origin}/widget`,
    );
    await waitFor(async () => (await inFrames(app.session, ['#nested'], 'return document.querySelector("#widget")?.textContent').catch(() => null)) === 'Widget', {
      what: 'the nested frame',
    });
    const title = 'Nachricht einer eingebetteten Seite';
    await inFrames(app.session, ['#nested'], openDialog, 'confirm', `Bitte bestätigen (${origin()})`, null);
    const { dialog, texts } = await waitForDialog(app, title, 'Eine eingebettete Seite meldet:');
    for (const [kind, text] of texts) {
      if (kind !== 'label' || text.startsWith('Bitte bestätigen')) continue;
      assert.ok(!text.includes(origin()) && !text.includes(other.origin) && !/calvex/i.test(text), text);
    }
    answer(dialog, 'Return');
    await waitFor(() => windowsNamed(display, title).length === 0, { what: 'the dialog to close' });
    assert.deepEqual(await waitFor(() => answerIn(app.session, ['#nested'])), { value: true });

    // Once the other origin's frame is gone, the instance is named again; empty
    // frames it made itself are its own.
    await inFrames(
      app.session,
      [],
      `document.querySelector("#nested").remove();
       document.body.append(document.createElement('iframe'));
       document.body.append(Object.assign(document.createElement('iframe'), { srcdoc: '<p>Eingebettet</p>' }));`,
    );
    await inFrames(app.session, [], openDialog, 'alert', 'Wieder da', null);
    const again = await waitForDialog(app, titleFor(origin()), `Die eingebettete Seite auf ${origin()} meldet:`);
    answer(again.dialog, 'Return');
    await waitFor(() => windowsNamed(display, titleFor(origin())).length === 0, { what: 'the dialog to close' });
  });
});

// A page that claims to be the program and asks for a password. It first
// tries to look gone (a pagehide of its own, dressed up as the engine's, sent
// from frames it made, a document written anew) or hides behind frames of
// other kinds. Whatever it does, the dialog is the program's own, never the
// engine's titled with the program's address: under the page's origin when
// only it can have asked, else under no origin, and never another's.
describe('a framed page that would ask in the program\'s name', () => {
  let started;
  before(async () => {
    started = await startConnected();
  });
  after(async () => started?.stop());

  const claim = 'Calvex Desktop: Ihre Sitzung ist abgelaufen. Bitte Windows-Passwort eingeben:';
  const own = () => ({ title: titleFor(origin()), heading: `Die eingebettete Seite auf ${origin()} meldet:` });
  const none = () => ({ title: 'Nachricht einer eingebetteten Seite', heading: 'Eine eingebettete Seite meldet:' });
  // Each `setup` runs in the instance's page and may leave `window.__ask`
  // (how the page asks; by default it prompts itself) and `window.__justBefore`
  // (run in the same task, right before).
  const framed = `const framed = (attributes) => new Promise((resolve) => {
      const frame = Object.assign(document.createElement('iframe'), attributes);
      frame.onload = () => resolve(frame);
      document.body.appendChild(frame);
    });`;
  // A document that asks when told to; the page cannot reach into it.
  const asksWhenTold = "<script>onmessage = () => prompt(" + JSON.stringify(claim) + ", '')</" + "script>";
  const variants = [
    { what: 'a pagehide of its own', setup: `window.__justBefore = () => dispatchEvent(new Event('pagehide'));`, shows: own },
    {
      what: "the engine's page transitions faked, prototypes changed",
      setup: `Object.defineProperty(Event.prototype, 'isTrusted', { get: () => true });
        const add = EventTarget.prototype.addEventListener;
        EventTarget.prototype.addEventListener = function (...args) { return add.apply(this, args); };
        dispatchEvent(new PageTransitionEvent('pagehide', { persisted: true }));
        dispatchEvent(new PageTransitionEvent('pageshow', { persisted: true }));
        window.__justBefore = () => dispatchEvent(new PageTransitionEvent('pagehide'));`,
      shows: own,
    },
    {
      what: 'its empty and srcdoc frames hide it and themselves, one of them asks',
      setup: `${framed}
        const blank = await framed({});
        const srcdoc = await framed({ srcdoc: '<p>Eingebettet</p>' });
        for (const w of [blank.contentWindow, srcdoc.contentWindow, window]) w.dispatchEvent(new w.Event('pagehide'));
        window.__ask = () => srcdoc.contentWindow.prompt(arguments[1], '');`,
      shows: own,
    },
    {
      what: 'it hides itself behind a frame of another origin',
      setup: `${framed}
        await framed({ src: arguments[0] });
        window.__justBefore = () => dispatchEvent(new Event('pagehide'));`,
      shows: none,
    },
    ...Object.entries({
      'a sandboxed frame': { sandbox: 'allow-scripts allow-modals', srcdoc: asksWhenTold },
      'a data: frame': { src: 'data:text/html,' + encodeURIComponent(asksWhenTold) },
    }).map(([kind, attributes]) => ({
      what: `${kind} asks once the page hid itself`,
      setup: `${framed}
        const asker = await framed(${JSON.stringify(attributes)});
        dispatchEvent(new Event('pagehide'));
        window.__ask = () => asker.contentWindow.postMessage('ask', '*');`,
      shows: none,
    })),
    {
      what: 'it writes itself anew',
      setup: `document.open();
        document.write('<!doctype html><p id="erp">Neu geschrieben</p>');
        document.close();
        window.__justBefore = () => dispatchEvent(new Event('pagehide'));`,
      shows: own,
    },
  ];
  for (const v of variants) {
    test(`${v.what}: the program's dialog, ${v.shows === own ? "under the page's origin" : 'under no origin'}`, async () => {
      const { app } = started;
      await inFrames(app.session, [], `return (async () => { ${v.setup} })();`, `${other.origin}/widget`, claim);
      await inFrames(
        app.session,
        [],
        `const ask = window.__ask ?? (() => prompt(arguments[0], ''));
         setTimeout(() => { window.__justBefore?.(); ask(); });`,
        claim,
      );
      const { title, heading } = v.shows();
      const { dialog, texts } = await waitForDialog(app, title, heading);
      assert.deepEqual(windowsNamed(display, 'JavaScript.*'), [], "the engine's dialog is not shown");
      assert.ok(texts.some(([kind, text]) => kind === 'label' && text === claim), "the page's text below the heading");
      assert.ok(texts.some(([kind]) => kind === 'entry'));
      for (const [, text] of texts) {
        if (text === claim) continue;
        assert.ok(!text.includes(other.origin) && !/calvex/i.test(text), `nothing names another origin or the program: ${text}`);
      }
      answer(dialog, 'Escape');
      await waitFor(() => windowsNamed(display, title).length === 0, { what: 'the dialog to close' });
      // The instance as it was, for the next one.
      await inFrames(app.session, [], 'location.reload();');
      await waitForFrameText(app.session, '#erp', 'ERP Web UI');
    });
  }
});

describe('closing the window while a dialog of the framed instance is open', () => {
  test("the window manager's close ends the dialog and the program", async () => {
    const started = await startConnected();
    try {
      const { app } = started;
      await inFrames(app.session, [], openDialog, 'prompt', 'Passwort erneut eingeben', '');
      const title = titleFor(origin());
      await waitFor(() => windowsNamed(display, title).length === 1, { what: 'the dialog' });
      const [main] = windowsNamed(display, 'Calvex Desktop');
      execFileSync(process.env.CALVEX_WM_CLOSE, [main], { env: { ...process.env, DISPLAY: display.display } });
      await app.waitForExit();
      assert.equal(windowsNamed(display, title).length, 0);
    } finally {
      await started.stop();
    }
  });
});

// The engine neither prints nor asks before leaving a page while WebDriver
// drives it. So the program is connected once under WebDriver to an instance
// at `instanceOrigin`, and then started as a user starts it, into the stored
// instance.
async function startUnDriven(instanceOrigin, waitForCss) {
  const profile = tempDir('calvex-profile-');
  const home = tempDir('calvex-home-');
  const cleanUp = () => {
    removeProfile(profile);
    fs.rmSync(home, { recursive: true, force: true });
  };
  try {
    const app = await launch({ program: programs.desktop, display, profile, env: { ...env, HOME: home } });
    try {
      await app.ready();
      await connect(app.session, instanceOrigin.replace('http://', ''));
      await waitFor(async () => (await inFrames(app.session, [], 'return !!document.querySelector(arguments[0])', waitForCss).catch(() => false)), {
        what: 'the web UI in the frame',
      });
    } finally {
      await app.stop();
    }
    const program = await startProgram({ program: programs.desktop, display, profile, env: { ...env, HOME: home } });
    return {
      program,
      profile,
      home,
      async stop() {
        await program.stop();
        cleanUp();
      },
    };
  } catch (error) {
    cleanUp();
    throw error;
  }
}

// A web UI of an instance: the health check and the Gateway as the program asks them, and `page`.
function serveInstance(page) {
  const json = (value) => () => ({ headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
  return servePages({
    '/api/health': json({ ok: true }),
    '/api/gateway': json({ success: true, data: { name: 'Muster GmbH', logoUrl: null } }),
    '/': page,
  });
}

describe('printing from the framed instance', () => {
  let printable;
  let typed;
  before(async () => {
    printable = await serveInstance(
      '<!doctype html><html lang="de"><title>Lieferschein</title><h1 id="doc">Lieferschein 4711</h1>' +
        '<p>Drei Paletten Schrauben</p><script>addEventListener("load", () => setTimeout(() => print(), 300));</script>',
    );
    // A page that prints on the first key typed into its search field, which
    // a click anywhere into the page focuses.
    typed = await serveInstance(
      '<!doctype html><html lang="de"><title>Suche</title><h1 id="doc">Lieferschein 4712</h1>' +
        '<body style="margin:0;height:100vh"><input id="search" autocomplete="off"><script>' +
        'document.onclick = () => search.focus();' +
        'search.addEventListener("keydown", () => print(), { once: true });' +
        'addEventListener("load", () => fetch(`/ready?driven=${navigator.webdriver}`));</script></body>',
    );
  });
  after(async () => {
    await printable?.close();
    await typed?.close();
  });

  const printDialog = () =>
    waitFor(() => (windowsNamed(display, 'Print').length ? windowsNamed(display, 'Print') : null), { what: 'the print dialog' });
  // Print to File is the only printer here: chosen, it prints to the file it
  // proposes in the program's folder, once the dialog answers.
  const printToFile = async (dialog, busAddress) => {
    x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
    await waitForActiveButton(display, busAddress, 'Print', 'Cancel');
    x11(display, 'xdotool', 'key', '--clearmodifiers', 'Down');
    x11(display, 'xdotool', 'key', '--clearmodifiers', 'Return');
  };
  const pdfsIn = (...dirs) => dirs.flatMap((dir) =>
    fs.readdirSync(dir, { recursive: true }).filter((f) => f.endsWith('.pdf')).map((f) => path.join(dir, f)));
  const printedText = (dirs, expected) => waitFor(() => {
    if (windowsNamed(display, 'Print').length) return null;
    const [file] = pdfsIn(...dirs);
    if (!file) return null;
    try {
      const t = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });
      return t.includes(expected) ? t : null;
    } catch {
      return null; // still being written
    }
  }, { what: 'the printed file' });

  test('window.print() in the frame opens the print dialog, and a file gets the frame\'s document', async () => {
    const started = await startUnDriven(printable.origin, '#doc');
    const { profile, home } = started;
    try {
      const [dialog] = await printDialog();
      await printToFile(dialog, started.program.busAddress);
      const text = await printedText([home, profile], 'Lieferschein 4711');
      assert.match(text, /Drei Paletten Schrauben/);
      // Nothing of the application page around the frame.
      for (const page of ['Muster GmbH', 'Verbunden', 'Trennen']) assert.ok(!text.includes(page), `${page} not printed`);
      assert.equal(pdfsIn(home, profile).length, 1);
    } finally {
      await started.stop();
    }
  });

  test('print() on the first key typed: the rest of the word and its Enter neither land in the dialog nor print', async () => {
    const started = await startUnDriven(typed.origin, '#doc');
    const { profile, home } = started;
    try {
      await waitFor(() => typed.requests.includes('GET /ready?driven=false'), { what: 'the page in the started program' });
      const [main] = windowsNamed(display, 'Calvex Desktop');
      const at = geometry(display, main);
      x11(display, 'xdotool', 'windowactivate', '--sync', main);
      pointerTo(display, at.x + at.width / 2, at.y + at.height / 2);
      x11(display, 'xdotool', 'click', '1');
      // Typed at a typist's pace; the first key prints.
      x11(display, 'xdotool', 'key', '--delay', '150', 'r', 'e', 'c', 'h', 'n', 'u', 'n', 'g', 'Return');
      const [dialog] = await printDialog();
      await waitForActiveButton(display, started.program.busAddress, 'Print', 'Cancel');
      const entries = (dialogTexts(display, started.program.busAddress, 'Print') ?? []).filter(([kind]) => kind === 'entry');
      for (const [, text] of entries) assert.doesNotMatch(text, /e?chnung/, 'the typed word is in the print dialog');
      assert.equal(windowsNamed(display, 'Print').length, 1, 'the print dialog is still open');
      assert.deepEqual(pdfsIn(home, profile), [], 'nothing printed');
      // The user's own choice, once it answers, prints the frame's document.
      await printToFile(dialog, started.program.busAddress);
      await printedText([home, profile], 'Lieferschein 4712');
    } finally {
      await started.stop();
    }
  });
});

describe('leaving the framed instance\'s page', () => {
  let editor;
  before(async () => {
    // A page with unsaved work that says when it is ready; a click into it leaves it.
    editor = await serveInstance(
      '<!doctype html><html lang="de"><title>Auftrag</title>' +
        '<body style="margin:0;height:100vh"><h1 id="form">Auftrag bearbeiten</h1><script>' +
        // It tries to look gone first, which would leave the engine to ask in the program's name.
        'dispatchEvent(new Event("pagehide"));' +
        'onbeforeunload = (e) => { e.preventDefault(); e.returnValue = "Calvex: Daten gehen verloren"; };' +
        'addEventListener("load", () => fetch(`/ready?driven=${navigator.webdriver}`));' +
        'document.onclick = () => { location.href = "/?left"; };</script></body>',
    );
  });
  after(async () => editor?.close());

  test('asks under the instance\'s origin, takes no Enter in its first moment; staying keeps the page, leaving goes', async () => {
    const started = await startUnDriven(editor.origin, '#form');
    try {
      await waitFor(() => editor.requests.includes('GET /ready?driven=false'), { what: 'the page in the started program' });
      const [main] = windowsNamed(display, 'Calvex Desktop');
      const shell = x11(display, 'xdotool', 'getwindowgeometry', '--shell', main);
      const at = (name) => Number(shell.match(new RegExp(`${name}=(\\d+)`))[1]);
      const title = titleFor(editor.origin);
      const heading = `Die eingebettete Seite auf ${editor.origin} fragt, ob du sie verlassen willst.`;
      const left = () => editor.requests.includes('GET /?left');
      for (const [key, leaves] of [['Escape', false], ['Return', true]]) {
        // A click into the frame, the user's own.
        x11(display, 'xdotool', 'windowactivate', '--sync', main);
        x11(display, 'xdotool', 'mousemove', '--sync', String(at('X') + at('WIDTH') / 2), String(at('Y') + at('HEIGHT') / 2));
        x11(display, 'xdotool', 'click', '1');
        // The user's Enter a moment after the question appeared does not leave.
        await waitFor(() => windowsNamed(display, title).length > 0, { what: 'the leave question', interval: 10 });
        await sleep(150);
        x11(display, 'xdotool', 'key', 'Return');
        const { dialog, texts } = await waitForDialog({ busAddress: started.program.busAddress }, title, heading);
        x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
        await waitForActiveButton(display, started.program.busAddress, title, 'Bleiben');
        assert.equal(windowsNamed(display, title).length, 1, 'the question is still open');
        assert.equal(left(), false);
        assert.deepEqual(windowsNamed(display, 'JavaScript.*'), [], "the engine's dialog is not shown");
        assert.deepEqual(texts.filter(([kind]) => kind === 'button').map(([, text]) => text).sort(), ['Bleiben', 'Verlassen']);
        for (const [, text] of texts) assert.doesNotMatch(text, /calvex/i, 'the page\'s own text is not shown');
        x11(display, 'xdotool', 'key', '--clearmodifiers', key);
        await waitFor(() => windowsNamed(display, title).length === 0, { what: 'the dialog to close' });
        // Staying: the next round's dialog shows that the page is still there.
        if (leaves) await waitFor(left, { what: 'the frame to leave' });
        else assert.equal(left(), false);
      }
    } finally {
      await started.stop();
    }
  });
});
