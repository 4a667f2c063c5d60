// A save dialog that the framed page opens from its own key handler while the
// user types into it takes none of the user's keys: not the letters for its
// name, not the Enter that would save. Nor does any dialog take an Enter or a
// click in the moment after it appears: a page that lures the user into
// pressing Enter, double clicking or clicking on and on, and starts a
// download just before, saves nothing. Typed and clicked as a user does, on
// the X server; the dialog read through the accessibility tree. Beside them
// the export the user asks for with a click, which saves its exact bytes under
// the name typed once the dialog answers, and the keys that count as asking
// again after a dismissal (never one typed into a field, whatever its role).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';

import { frameOutside, inFrame, pressInFrame } from './harness/frames.mjs';
import { HANG_MS, launch, programs, sleep, startDisplay, waitFor } from './harness/program.mjs';
import { dialogEntries, downloadHome, saveDialogTitle as dialogTitle, takesKeyboard as dialogTakesKeyboard } from './harness/save_dialogs.mjs';
import { servePages } from './harness/servers.mjs';
import { dialogTexts, geometry, pointerTo, startWindowManager, waitForActiveButton, windowsNamed, x11 } from './harness/ui.mjs';

const script = '#!/bin/sh\necho owned\n';
const rows = 'Nr;Kunde;Betrag\n4711;Müller;2,50\n';
const invoice = '%PDF-1.4 Rechnung 4711\n';
const report = 'Bericht 4711: 3 Paletten\n';

let display;
let wm;
let erp;
before(async () => {
  display = await startDisplay();
  wm = await startWindowManager(display);
  erp = await servePages({
    '/erp':
      '<!doctype html><html lang="de"><title>ERP</title>' +
      // A search field that calls itself a button: a key typed into it is still typing.
      '<input id="search" role="button" autocomplete="off" style="width:300px;height:30px">' +
      '<button id="export" style="width:160px;height:40px">Exportieren</button>' +
      '<button id="rechnung">Rechnung</button>' +
      '<button id="bericht" style="position:fixed;width:120px;height:40px">Bericht</button>' +
      '<script>' +
      'const download = (href, name = "") => {' +
      '  const a = document.createElement("a");' +
      '  a.href = href; a.download = name;' +
      '  document.body.appendChild(a); a.click(); a.remove();' +
      '};' +
      // The lures: a download on the first click of a double click, or of a click game.
      'window.berichtClicks = 0;' +
      'document.getElementById("bericht").onclick = () => {' +
      '  window.berichtClicks += 1;' +
      `  download(URL.createObjectURL(new Blob([${JSON.stringify(report)}])), "bericht.txt");` +
      '};' +
      'document.getElementById("rechnung").onclick = () => download("/rechnung.pdf");' +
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
    '/rechnung.pdf': () => ({
      headers: { 'Content-Type': 'application/pdf', 'Content-Disposition': 'attachment; filename="rechnung.pdf"' },
      body: invoice,
    }),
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

describe('a save dialog while the user types, and in the moment after it appears', () => {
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
      await answers();
      userPresses('Escape');
      await waitFor(() => dialogs().length === 0, { what: 'the dialog left open to close' });
    }
  });

  const dialogs = () => windowsNamed(display, dialogTitle);
  // Looked for often: the moment after it appears is what some tests are about.
  const waitForDialog = async () =>
    (await waitFor(() => (dialogs().length ? dialogs() : null), { what: 'the save dialog', interval: 10 }))[0];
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
  // Once its moment has passed, the dialog answers: its Save button is active.
  // Unless told otherwise, once it has the focus too.
  const answers = (options) => waitForActiveButton(display, app.busAddress, dialogTitle, 'Save', options);
  // Where the Save button is on the screen, its centre.
  const saveButton = () => {
    const [, , , box] = dialogTexts(display, app.busAddress, dialogTitle, { states: true }).find(([kind, text]) => kind === 'button' && text === 'Save');
    const [x, y, width, height] = box.split(',').map(Number);
    return { x: x + width / 2, y: y + height / 2 };
  };
  const page = (css) => pressInFrame(display, app.session, frame, css);
  // The frame over the whole window, so that the page can lay its elements anywhere on it.
  const coverWindow = () => app.session.execute(
    `Object.assign(arguments[0].style, { position: 'fixed', top: '0', left: '0', width: '100vw', height: '100vh', border: '0', zIndex: '2147483647' });`,
    frame,
  );
  const inPage = (script, ...args) => inFrame(app.session, frame, script, ...args);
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
  const closed = () => waitFor(() => dialogs().length === 0, { what: 'the dialog to close' });

  // Where the dialog's Save button appears, learnt from the first dialog.
  let save;

  test('an export the user clicks asks, and saves its exact bytes under the name typed once the dialog answers', async () => {
    await page('#export');
    const dialog = await waitForDialog();
    await waitForName('Export.csv');
    assert.ok(takesKeyboard(dialog), 'a dialog after a click takes the keyboard at once');
    await answers();
    save = saveButton();
    userPresses('ctrl+a');
    await userTypes('Rechnung 4711.csv', { enter: true });
    await fileSaved('Rechnung 4711.csv', rows);
    await closed();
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
      await answers();
      userPresses('Escape');
      await closed();
      await sleep(1000); // a download written regardless would be there by now
      assert.deepEqual(written(), []);
    });
  }

  test('a click into the dialog while the user types gives it the keyboard at once', async () => {
    await page('#search');
    await userTypesOn('rechnung');
    // The user goes on typing and, without a pause, presses inside the dialog,
    // away from its controls, once it has been in sight for its moment.
    const dialog = dialogs()[0];
    const typing = userTypes('x'.repeat(80));
    await answers({ focused: false });
    const { x, y } = geometry(display, dialog);
    pointerTo(display, x + 4, y + 4);
    x11(display, 'xdotool', 'click', '1');
    await typing;
    await waitFor(() => entries().some((name) => name.includes('x')), { what: 'the keys after the click in its name' });
    assert.ok(takesKeyboard(dialog));
    await answers();
    userPresses('Escape');
    await closed();
    assert.deepEqual(written(), []);
  });

  test('after a dismissal, text typed into the page, its Space included, asks for nothing; Enter on a control asks again', async () => {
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
    await answers();
    userPresses('ctrl+a');
    await userTypes('Export März.csv', { enter: true });
    await fileSaved('Export März.csv', rows);
    await closed();
    fs.rmSync(path.join(downloads, 'Export März.csv'));
  });

  // "Weiter mit Enter": the page starts its download just before the user's Enter.
  for (const delay of [150, 400]) {
    test(`Enter ${delay} ms after the dialog appeared saves nothing; Enter once it answers saves the exact bytes`, async () => {
      // No key in the second before: what holds the Enter back is not the
      // protection while the user types.
      await sleep(1100);
      await page('#rechnung');
      // In sight and given the keyboard by the window manager, as the user sees it.
      const dialog = await waitForDialog();
      await waitFor(() => x11(display, 'xdotool', 'getactivewindow').trim() === dialog, { what: 'the dialog to have the keyboard', interval: 10 });
      await sleep(delay);
      userPresses('Return');
      await answers();
      assert.equal(dialogs().length, 1, 'the dialog is still open');
      assert.deepEqual(written(), []);
      await waitForName('rechnung.pdf');
      userPresses('Return');
      await fileSaved('rechnung.pdf', invoice);
      await closed();
      fs.rmSync(path.join(downloads, 'rechnung.pdf'));
    });
  }

  describe('clicks that a page lures onto where the Save button appears', () => {
    // The page's download button lies right under the dialog's Save button;
    // the frame covers the window.
    before(async () => {
      assert.ok(save, 'the first test saw where the Save button appears');
      const [main] = windowsNamed(display, 'Calvex Desktop');
      const at = geometry(display, main);
      await coverWindow();
      await inPage(
        `const [x, y, done] = arguments;
         Object.assign(document.getElementById('bericht').style, { left: (x - 60) + 'px', top: (y - 20) + 'px' });
         done(true);`,
        save.x - at.x,
        save.y - at.y,
      );
    });

    // Clicks `count` times, `apart` ms apart, where the Save button appears.
    // Should the dialog come into sight only after the last click, every
    // click reached the page and that try shows nothing: it is made again.
    const clickOnSave = async (count, apart) => {
      for (let attempt = 1; ; attempt += 1) {
        await inPage('window.berichtClicks = 0; arguments[0](true);');
        pointerTo(display, save.x, save.y);
        x11(display, 'xdotool', 'click', '--repeat', String(count), '--delay', String(apart), '1');
        await waitForDialog();
        // At least one click came after the dialog was in sight.
        if ((await inPage('arguments[0](window.berichtClicks);')) < count) return;
        assert.ok(attempt < 5, 'the dialog came up between the clicks');
        await answers();
        userPresses('Escape');
        await closed();
      }
    };

    for (const [count, apart, what] of [
      [2, 150, 'a double click 150 ms apart'],
      [2, 300, 'a double click 300 ms apart'],
      [2, 500, 'a double click 500 ms apart'],
      [30, 200, 'a click game, 30 clicks 200 ms apart'],
    ]) {
      test(`${what}, its first click starting a download, saves nothing; a click once it answers saves the exact bytes`, async () => {
        await clickOnSave(count, apart);
        await answers();
        assert.equal(dialogs().length, 1, 'the dialog is still open');
        assert.deepEqual(written(), []);
        // The user's own click on Save, after the pause.
        pointerTo(display, save.x, save.y);
        x11(display, 'xdotool', 'click', '1');
        await fileSaved('bericht.txt', report);
        await closed();
        fs.rmSync(path.join(downloads, 'bericht.txt'));
      });
    }
  });
});
