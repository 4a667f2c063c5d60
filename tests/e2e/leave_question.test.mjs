// Nothing the user typed into the framed instance is lost without the page's
// own question: "Neu laden", "Abmelden", "Trennen", the title bar's close and
// the window manager's close first ask a page that holds unsaved input, under
// its origin. "Bleiben" keeps the page, its input and the program as they
// were; "Verlassen" goes on. A page that does not ask is left at once, and a
// termination signal ends the program without asking.
//
// The engine asks before a page is left only outside automation and only once
// the user has interacted with the page, so the program runs as a user starts
// it and is driven with real X input; WebDriver only connects it once and
// measures where the controls are.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { isAlive, launch, programs, removeProfile, startDisplay, startProgram, tempDir, waitFor } from './harness/program.mjs';
import { servePages } from './harness/servers.mjs';
import { click, dialogTexts, geometry, pointerTo, startWindowManager, type, waitForActiveButton, waitForText, windowsNamed, x11 } from './harness/ui.mjs';

// The accessibility bridge stays on: the dialogs' texts are read through it.
const env = { CALVEX_LOCAL_ERP: undefined, WEBKIT_DISABLE_DMABUF_RENDERER: '1', NO_AT_BRIDGE: undefined };

// An order form that fills the frame. It asks before it is left while it holds
// input, reports each document's input and its going under the document's own id,
// and its sign-out page is the form again.
const form =
  '<!doctype html><html lang="de"><title>Auftrag</title><body style="margin:0">' +
  '<textarea id="notes" style="position:fixed;inset:0;width:100%;height:100%;border:0"></textarea><script>' +
  'const id = crypto.randomUUID();' +
  'const report = (what, fields) => fetch(`/${what}?` + new URLSearchParams({ id, ...fields }));' +
  'onbeforeunload = (e) => { if (notes.value) { e.preventDefault(); e.returnValue = ""; } };' +
  'notes.oninput = () => report("typed", { text: notes.value });' +
  'addEventListener("load", () => report("ready", { driven: navigator.webdriver }));' +
  'addEventListener("pagehide", () => navigator.sendBeacon(`/gone?id=${id}`));' +
  '</script></body></html>';

let display;
let wm;
let instance;
before(async () => {
  display = await startDisplay();
  wm = await startWindowManager(display);
  const json = (value) => () => ({ headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
  const nothing = () => ({ body: '' });
  instance = await servePages({
    '/api/health': json({ ok: true }),
    '/api/gateway': json({ success: true, data: { name: 'Muster GmbH', logoUrl: null } }),
    '/': form,
    '/logout': form,
    '/ready': nothing,
    '/typed': nothing,
    '/gone': nothing,
  });
});
after(async () => {
  await instance?.close();
  await wm?.stop();
  await display?.stop();
});

const title = () => `Nachricht von ${instance.origin}`;
const heading = () => `Die eingebettete Seite auf ${instance.origin} fragt, ob du sie verlassen willst.`;
const leaveDialogs = () => windowsNamed(display, title());

// The requests to `path` so far, each as its query's fields.
const reports = (path) =>
  instance.requests
    .map((r) => r.split(' ')[1])
    .filter((url) => url.startsWith(`${path}?`))
    .map((url) => Object.fromEntries(new URL(url, 'http://host').searchParams));
const requestedSince = (since, prefix) => instance.requests.slice(since).some((r) => r.startsWith(`GET ${prefix}`));

// The program connected to the instance once under WebDriver, which leaves the
// address stored in `profile` and gives the centres of the controls and of the
// frame in the window.
async function connectOnce(profile, home) {
  const app = await launch({ program: programs.desktop, display, profile, env: { ...env, HOME: home } });
  try {
    await app.ready();
    await waitForText(app.session, 'label[for="instance-domain"]', 'Instanz-Domain', 'the connect form');
    await type(app.session, '#instance-domain', instance.origin.replace('http://', ''));
    const driven = () => reports('/ready').filter((r) => r.driven === 'true').length;
    const seen = driven();
    await click(app.session, 'button.login-form-submit');
    await waitFor(() => driven() > seen, { what: 'the form in the frame' });
    return await app.session.execute(`
      const centre = (css) => { const b = document.querySelector(css).getBoundingClientRect(); return { x: b.x + b.width / 2, y: b.y + b.height / 2 }; };
      return { reload: centre('button[aria-label="Neu laden"]'), logout: centre('button[aria-label="Abmelden"]'),
               disconnect: centre('button[title="Instanz trennen"]'), close: centre('button[aria-label="Schließen"]'),
               frame: centre('iframe[title="Calvex"]') };`);
  } finally {
    await app.stop();
  }
}

// The program as a user starts it, into the stored instance; resolves once the form is there.
async function startUser(session) {
  session.program = await startProgram({ program: programs.desktop, display, profile: session.profile, env: { ...env, HOME: session.home } });
  await waitForNewForm(session, 120000);
  [session.window] = await waitFor(() => (windowsNamed(display, 'Calvex Desktop').length ? windowsNamed(display, 'Calvex Desktop') : null), {
    what: 'the main window',
  });
}

// A form not seen before, in the program as the user started it.
async function waitForNewForm(session, timeout = 20000) {
  const fresh = await waitFor(() => reports('/ready').find((r) => r.driven === 'false' && !session.known.has(r.id)), {
    timeout,
    what: 'a new form in the frame',
  });
  session.known.add(fresh.id);
  session.page = fresh.id;
}

function clickAt(session, point) {
  const at = geometry(display, session.window);
  x11(display, 'xdotool', 'windowactivate', '--sync', session.window);
  pointerTo(display, at.x + point.x, at.y + point.y);
  x11(display, 'xdotool', 'click', '1');
}

// The user types `text` at the end of the form's input; resolves once the page has it all.
async function typeIntoForm(session, text) {
  const whole = (session.typed[session.page] ?? '') + text;
  clickAt(session, session.points.frame);
  x11(display, 'xdotool', 'key', '--clearmodifiers', 'ctrl+End');
  x11(display, 'xdotool', 'type', '--delay', '40', text);
  await waitFor(() => reports('/typed').some((r) => r.id === session.page && r.text === whole), {
    what: `the form to hold "${whole}"`,
  });
  session.typed[session.page] = whole;
}

// The ways to leave the page, each with what shows that it went on after request `since`.
const gone = (session) => reports('/gone').some((r) => r.id === session.page);
const controls = {
  'Neu laden': {
    act: (session) => clickAt(session, session.points.reload),
    wentOn: (session, since) => requestedSince(since, '/?_ts=') && gone(session),
  },
  Abmelden: {
    act: (session) => clickAt(session, session.points.logout),
    wentOn: (session, since) => requestedSince(since, '/logout') && gone(session),
  },
  Trennen: {
    act: (session) => clickAt(session, session.points.disconnect),
    // The connect view, as a screen reader reads the window.
    wentOn: (session) =>
      gone(session) &&
      (dialogTexts(display, session.program.busAddress, 'Calvex Desktop') ?? []).some(([kind, text]) => kind === 'button' && text === 'Verbinden'),
  },
  "the title bar's close": {
    act: (session) => clickAt(session, session.points.close),
    wentOn: (session) => !isAlive(session.program.pid),
  },
  "the window manager's close": {
    act: (session) => execFileSync(process.env.CALVEX_WM_CLOSE, [session.window], { env: { ...process.env, DISPLAY: display.display } }),
    wentOn: (session) => !isAlive(session.program.pid),
  },
};

// The leave-page question over the window, under the instance's origin.
async function waitForQuestion(session) {
  const [dialog] = await waitFor(() => (leaveDialogs().length ? leaveDialogs() : null), { what: 'the leave-page question' });
  const texts = await waitFor(() => {
    const found = dialogTexts(display, session.program.busAddress, title());
    return found?.some(([kind, text]) => kind === 'label' && text === heading()) ? found : null;
  }, { what: 'the question under the instance\'s origin' });
  assert.deepEqual(windowsNamed(display, 'JavaScript.*'), [], "the engine's dialog is not shown");
  assert.deepEqual(texts.filter(([kind]) => kind === 'button').map(([, text]) => text).sort(), ['Bleiben', 'Verlassen']);
  return dialog;
}

// The user's key, once the question answers: it takes no input for a moment
// after it comes into sight.
async function answer(session, dialog, key) {
  x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
  await waitForActiveButton(display, session.program.busAddress, title(), 'Bleiben');
  x11(display, 'xdotool', 'key', '--clearmodifiers', key);
  await waitFor(() => leaveDialogs().length === 0, { what: 'the question to close' });
}

describe('leaving the framed instance with unsaved input', () => {
  const session = { known: new Set(), typed: {} };
  before(async () => {
    session.profile = tempDir('calvex-profile-');
    session.home = tempDir('calvex-home-');
    session.points = await connectOnce(session.profile, session.home);
    await startUser(session);
  });
  after(async () => {
    await session.program?.stop();
    removeProfile(session.profile);
    fs.rmSync(session.home, { recursive: true, force: true });
  });

  // The program runs with a form in its frame that the user has not left.
  async function running() {
    if (!isAlive(session.program.pid)) {
      await session.program.stop();
      await startUser(session);
    } else if (gone(session)) {
      await waitForNewForm(session);
    }
  }

  for (const [name, control] of Object.entries(controls)) {
    test(`${name}: asks under the instance's origin; "Bleiben" keeps the page and its input, "Verlassen" goes on`, async () => {
      await running();
      const since = instance.requests.length;
      await typeIntoForm(session, 'Auftrag 4711');

      control.act(session);
      await answer(session, await waitForQuestion(session), 'Escape');
      // The same document, its input and the program as they were: more typing adds to it.
      await typeIntoForm(session, ' geprüft');
      assert.equal(control.wentOn(session, since), false, `${name} did not go on`);
      assert.ok(isAlive(session.program.pid), 'the program runs');

      control.act(session);
      await answer(session, await waitForQuestion(session), 'Return');
      await waitFor(() => control.wentOn(session, since), { what: `${name} to go on` });
      if (name === 'Trennen') {
        // The address is forgotten: the next start shows the connect form.
        await session.program.stop();
        session.points = await connectOnce(session.profile, session.home);
        await startUser(session);
      }
    });
  }

  for (const name of ['Neu laden', 'Abmelden', "the window manager's close"]) {
    test(`${name}: a page that does not ask is left at once`, async () => {
      await running();
      const since = instance.requests.length;
      // The user has been in the form, which holds nothing.
      clickAt(session, session.points.frame);
      controls[name].act(session);
      await waitFor(() => controls[name].wentOn(session, since), { what: `${name} to go on` });
      assert.deepEqual(leaveDialogs(), [], 'no question');
    });
  }

  test('a second close request while the question is open closes: a page cannot keep the user in', async () => {
    await running();
    await typeIntoForm(session, 'Auftrag 4713');
    const close = () => controls["the window manager's close"].act(session);
    close();
    await waitForQuestion(session);
    close();
    await waitFor(() => !isAlive(session.program.pid), { what: 'the program to end' });
    assert.deepEqual(leaveDialogs(), []);
  });

  test('a termination signal ends the program without asking', async () => {
    await running();
    await typeIntoForm(session, 'Auftrag 4712');
    const { pid } = session.program;
    process.kill(pid, 'SIGTERM');
    let asked = false;
    await waitFor(() => {
      asked ||= leaveDialogs().length > 0;
      return !isAlive(pid);
    }, { what: 'the program to end' });
    assert.equal(asked, false, 'no question');
  });
});
