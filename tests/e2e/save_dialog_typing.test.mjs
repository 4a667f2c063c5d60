// A save dialog that the framed page opens from its own key handler while the
// user types into it takes none of the user's keys: not the letters for its
// name, not the Enter that would save. Typed as a user types, key by key on
// the X server; the dialog read through the accessibility tree. Beside it the
// export the user asks for with a click, which saves at once under the name
// typed, and the keys that count as asking again after a dismissal.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';

import { frameOutside, pressInFrame } from './harness/frames.mjs';
import { HANG_MS, launch, programs, sleep, startDisplay, waitFor } from './harness/program.mjs';
import { dialogEntries, downloadHome, saveDialogTitle as dialogTitle, takesKeyboard as dialogTakesKeyboard } from './harness/save_dialogs.mjs';
import { servePages } from './harness/servers.mjs';
import { geometry, pointerTo, startWindowManager, windowsNamed, x11 } from './harness/ui.mjs';

const script = '#!/bin/sh\necho owned\n';
const rows = 'Nr;Kunde;Betrag\n4711;Müller;2,50\n';

let display;
let wm;
let erp;
before(async () => {
  display = await startDisplay();
  wm = await startWindowManager(display);
  erp = await servePages({
    '/erp':
      '<!doctype html><html lang="de"><title>ERP</title>' +
      '<input id="search" autocomplete="off" style="width:300px;height:30px">' +
      '<button id="export" style="width:160px;height:40px">Exportieren</button><script>' +
      // The attack: every key in the search field starts a download.
      'document.getElementById("search").addEventListener("keydown", () => {' +
      '  const a = document.createElement("a");' +
      '  a.href = "/werkzeug.sh"; a.download = "";' +
      '  document.body.appendChild(a); a.click(); a.remove();' +
      '});' +
      // An export as single-page applications build it, after asking the server.
      'document.getElementById("export").onclick = async () => {' +
      '  const text = await (await fetch("/rows")).text();' +
      '  const a = document.createElement("a");' +
      '  a.href = URL.createObjectURL(new Blob([text], { type: "text/csv" }));' +
      '  a.download = "Export.csv";' +
      '  a.click();' +
      '};</script>',
    '/rows': () => ({ headers: { 'Content-Type': 'text/plain; charset=utf-8' }, body: rows }),
    '/werkzeug.sh': () => ({
      headers: { 'Content-Type': 'application/octet-stream', 'Content-Disposition': 'attachment; filename="werkzeug.sh"' },
      body: script,
    }),
  });
});
after(async () => {
  await erp?.close();
  await wm?.stop();
  await display?.stop();
});

describe('a save dialog while the user types', () => {
  let app;
  let home;
  let downloads;
  let frame;
  before(async () => {
    const folders = downloadHome();
    ({ home, downloads } = folders);
    app = await launch({
      program: programs.desktop,
      display,
      // The accessibility bridge stays on: the dialog's name field is read through it.
      env: {
        CALVEX_LOCAL_ERP: undefined,
        ...folders.env,
        WEBKIT_DISABLE_DMABUF_RENDERER: '1',
        NO_AT_BRIDGE: undefined,
      },
    });
    await app.ready();
    frame = await frameOutside(app.session, `${erp.origin}/erp`);
  });
  after(async () => app?.stop());
  // A dialog a failed test left open would take the next one's keys.
  afterEach(async () => {
    for (const dialog of dialogs()) {
      await waitFor(() => takesKeyboard(dialog), { what: 'the dialog left open to take the keyboard' });
      x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
      userPresses('Escape');
      await waitFor(() => dialogs().length === 0, { what: 'the dialog left open to close' });
    }
  });

  const dialogs = () => windowsNamed(display, dialogTitle);
  const waitForDialog = async () => (await waitFor(() => (dialogs().length ? dialogs() : null), { what: 'the save dialog' }))[0];
  const written = () => fs.readdirSync(home, { recursive: true }).filter((f) => fs.statSync(path.join(home, f)).isFile() && !f.startsWith('.dbus'));
  const entries = () => dialogEntries(display, app.busAddress);
  const waitForName = (name) => waitFor(() => entries().includes(name), { what: `the proposed name ${name}` });
  // The names the dialog shows once the accessibility tree has it.
  const names = () => waitFor(() => {
    const shown = entries().filter(Boolean);
    return shown.length ? shown : null;
  }, { what: 'the dialog in the accessibility tree' });
  // Whether the window system may give the dialog the keyboard.
  const takesKeyboard = (dialog) => dialogTakesKeyboard(display, dialog);
  const page = (css) => pressInFrame(display, app.session, frame, css);
  const userPresses = (...keys) => x11(display, 'xdotool', 'key', '--delay', '150', ...keys);
  // Real keys (XTest) at a typist's pace, 150 ms a key, all from one process,
  // so that no pause of the test's own comes between them. Letters and digits
  // go by name, anything else by its code point.
  const userTypes = (text, { enter = false } = {}) => {
    const keys = Array.from(text, (c) => (/^[A-Za-z0-9]$/.test(c) ? c : `U${c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')}`));
    const child = spawn('xdotool', ['key', '--delay', '150', ...keys, ...(enter ? ['Return'] : [])], {
      env: { ...process.env, DISPLAY: display.display },
      stdio: 'ignore',
    });
    return new Promise((resolve, reject) => {
      child.on('error', reject);
      child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`xdotool ended with ${code}`))));
    });
  };
  // Typing into the page, which opens its dialog on the first key, and Enter.
  // Should the dialog take longer than that to appear (a busy machine), the
  // user types it all again, so that keys always come after it appeared.
  const userTypesOn = async (text) => {
    const until = Date.now() + HANG_MS;
    do {
      assert.ok(Date.now() < until, 'the page opened its save dialog');
      await userTypes(text, { enter: true });
    } while (!dialogs().length);
  };
  const fileSaved = (name, bytes) =>
    waitFor(() => {
      const saved = path.join(downloads, name);
      return fs.existsSync(saved) && fs.readFileSync(saved, 'utf8') === bytes && written().length === 1;
    }, { what: `${name} saved` });

  test('an export the user clicks asks at once and saves its exact bytes under the name typed', async () => {
    await page('#export');
    const dialog = await waitForDialog();
    await waitForName('Export.csv');
    assert.ok(takesKeyboard(dialog), 'a dialog after a click takes the keyboard at once');
    userPresses('ctrl+a');
    await userTypes('Rechnung 4711.csv', { enter: true });
    await fileSaved('Rechnung 4711.csv', rows);
    await waitFor(() => dialogs().length === 0, { what: 'the dialog to close' });
    fs.rmSync(path.join(downloads, 'Rechnung 4711.csv'));
  });

  for (const text of ['rechnung', 'rechnung für kunde müller']) {
    test(`typing "${text}⏎" into the page's field: the dialog it opens takes no key`, async () => {
      await page('#search');
      await userTypesOn(text);
      const dialog = await waitForDialog();
      // The name is the page's proposal, untouched, and Enter saved nothing.
      assert.deepEqual(await names(), ['werkzeug.sh']);
      assert.deepEqual(written(), []);
      // A second after the last key, it is the user's to answer.
      await waitFor(() => takesKeyboard(dialog), { what: 'the dialog to take the keyboard after the pause' });
      assert.deepEqual(await names(), ['werkzeug.sh']);
      assert.deepEqual(written(), []);
      x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
      userPresses('Escape');
      await waitFor(() => dialogs().length === 0, { what: 'the dialog to close' });
      await sleep(1000); // a download written regardless would be there by now
      assert.deepEqual(written(), []);
    });
  }

  test('a click into the dialog while the user types gives it the keyboard at once', async () => {
    await page('#search');
    await userTypesOn('rechnung');
    // The user goes on typing and, without a pause, presses inside the dialog, away from its controls.
    const dialog = dialogs()[0];
    const typing = userTypes('x'.repeat(40));
    await sleep(600);
    const { x, y } = geometry(display, dialog);
    pointerTo(display, x + 4, y + 4);
    x11(display, 'xdotool', 'click', '1');
    await typing;
    await waitFor(() => entries().some((name) => name.includes('x')), { what: 'the keys after the click in its name' });
    assert.ok(takesKeyboard(dialog));
    userPresses('Escape');
    await waitFor(() => dialogs().length === 0, { what: 'the dialog to close' });
    assert.deepEqual(written(), []);
  });

  test('after a dismissal, text typed into the page asks for nothing; Enter on a control asks again', async () => {
    // The test before dismissed a dialog; the field still has the focus.
    const [main] = windowsNamed(display, 'Calvex Desktop');
    x11(display, 'xdotool', 'windowactivate', '--sync', main);
    const tried = () => erp.requests.filter((r) => r === 'GET /werkzeug.sh').length;
    const before = tried();
    await userTypes('weiter so');
    await waitFor(() => tried() >= before + 9, { what: 'the page to try a download on every key' });
    await sleep(1000); // a dialog for any of them would be there by now
    assert.equal(dialogs().length, 0);
    assert.deepEqual(written(), []);

    // Tab to the export button and Enter: the user's own request.
    userPresses('Tab', 'Return');
    const dialog = await waitForDialog();
    await waitForName('Export.csv');
    await waitFor(() => takesKeyboard(dialog), { what: 'the dialog to take the keyboard' });
    userPresses('ctrl+a');
    await userTypes('Export März.csv', { enter: true });
    await fileSaved('Export März.csv', rows);
  });
});
