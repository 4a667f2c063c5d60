// The frameless window's own controls on a real X display with a window
// manager: the title bar's buttons minimise, maximise/restore and close the
// window, a press on the drag region moves it (real pointer input through
// XTest), and the dialog plugin's native dialogs appear and answer.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launch, programs, sleep, startDisplay, waitFor } from './harness/program.mjs';
import {
  geometry,
  netState,
  pointerDrag,
  savePicture,
  startWindowManager,
  windowsNamed,
  x11,
} from './harness/ui.mjs';

// Without a GPU the web view's DMA-BUF renderer leaves composited layers blank under Xvfb.
const env = { CALVEX_LOCAL_ERP: undefined, WEBKIT_DISABLE_DMABUF_RENDERER: '1' };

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

// A real click (XTest) on the element: WebDriver's own click waits for the
// page to draw again, which a window being minimised does not do.
async function pointerClick(session, windowId, css) {
  const box = await session.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return [r.left + r.width / 2, r.top + r.height / 2];`,
    css,
  );
  const { x, y } = geometry(display, windowId);
  x11(display, 'xdotool', 'mousemove', '--sync', String(Math.round(x + box[0])), String(Math.round(y + box[1])));
  x11(display, 'xdotool', 'click', '1');
}

describe('window controls of Calvex Desktop', () => {
  let app;
  let id;
  before(async () => {
    app = await launch({ program: programs.desktop, display, env });
    await app.ready();
    [id] = await waitFor(() => {
      const found = windowsNamed(display, 'Calvex Desktop');
      return found.length === 1 ? found : null;
    }, { what: 'the program window' });
  });
  after(async () => app?.stop());

  test('the window queries answer what the X server shows', async () => {
    const query = async (command, args = {}) => {
      const answer = await app.session.invoke(`plugin:window|${command}`, { label: 'main', ...args });
      assert.ok('ok' in answer, `${command}: ${JSON.stringify(answer)}`);
      return answer.ok;
    };
    const { x, y, width, height } = geometry(display, id);
    assert.equal(await query('title'), 'Calvex Desktop');
    assert.deepEqual(await query('get_all_windows'), ['main']);
    assert.deepEqual(await query('inner_size'), { width, height });
    assert.deepEqual(await query('outer_position'), { x, y });
    assert.equal(await query('scale_factor'), 1);
    assert.equal(await query('is_decorated'), false);
    assert.equal(await query('is_resizable'), true);
    assert.equal(await query('is_visible'), true);
    const monitor = await query('current_monitor');
    assert.deepEqual(monitor.size, { width: display.width, height: display.height });
    assert.deepEqual(await query('monitor_from_point', { x: 10, y: 10 }), monitor);
    assert.equal(await query('monitor_from_point', { x: -10, y: 10 }), null);
  });

  test('Maximieren maximises the window and restores it again', async () => {
    const normal = geometry(display, id);
    await pointerClick(app.session, id, 'button[aria-label="Maximieren"]');
    await waitFor(() => netState(display, id).includes('_NET_WM_STATE_MAXIMIZED_VERT'), { what: 'maximised' });
    await waitFor(() => geometry(display, id).width === display.width, { what: 'the full width' });
    assert.deepEqual(await app.session.invoke('plugin:window|is_maximized', { label: 'main' }), { ok: true });

    await pointerClick(app.session, id, 'button[aria-label="Maximieren"]');
    await waitFor(() => !netState(display, id).includes('_NET_WM_STATE_MAXIMIZED_VERT'), { what: 'restored' });
    await waitFor(() => geometry(display, id).width === normal.width, { what: 'the normal width' });
    assert.deepEqual(await app.session.invoke('plugin:window|is_maximized', { label: 'main' }), { ok: false });
  });

  test('Minimieren minimises the window', async () => {
    await pointerClick(app.session, id, 'button[aria-label="Minimieren"]');
    await waitFor(() => netState(display, id).includes('_NET_WM_STATE_HIDDEN'), { what: 'minimised' });
    assert.match(x11(display, 'xprop', '-id', id, 'WM_STATE'), /Iconic/);
    assert.deepEqual(await app.session.invoke('plugin:window|is_minimized', { label: 'main' }), { ok: true });
    x11(display, 'xdotool', 'windowactivate', '--sync', id);
    await waitFor(() => !netState(display, id).includes('_NET_WM_STATE_HIDDEN'), { what: 'shown again' });
  });

  test('a double click on the title bar maximises the window and a second one restores it', async () => {
    const normal = geometry(display, id);
    const doubleClickOnBar = (g) => {
      // The bare bar, right of the product mark: a single press there drags.
      x11(display, 'xdotool', 'mousemove', '--sync', String(g.x + 400), String(g.y + 16));
      x11(display, 'xdotool', 'click', '--repeat', '2', '--delay', '80', '1');
    };
    const maximised = () => netState(display, id).includes('_NET_WM_STATE_MAXIMIZED_VERT');
    try {
      doubleClickOnBar(normal);
      await waitFor(maximised, { what: 'maximised' });
      const whole = { x: 0, y: 0, width: display.width, height: display.height };
      await waitFor(() => JSON.stringify(geometry(display, id)) === JSON.stringify(whole), { what: 'the whole screen' });

      // At once, so that its presses may count on from the first double click's.
      doubleClickOnBar(whole);
      await waitFor(() => !maximised(), { what: 'restored' });
      await waitFor(() => JSON.stringify(geometry(display, id)) === JSON.stringify(normal), {
        what: `the earlier geometry ${JSON.stringify(normal)}`,
      });
    } finally {
      if (maximised()) await app.session.invoke('plugin:window|toggle_maximize', { label: 'main' });
    }
  });

  test('a press on the title bar moves the window; a press on the page does not', async () => {
    const near = (a, b) => Math.abs(a - b) <= 2;

    const start = geometry(display, id);
    // Right of the product mark, left of the window buttons: the bare bar.
    await pointerDrag(display, { x: start.x + 400, y: start.y + 16 }, { dx: -150, dy: 90 }, () => {
      const now = geometry(display, id);
      return near(now.x, start.x - 150) && near(now.y, start.y + 90);
    });
    await sleep(300);
    const moved = geometry(display, id);
    assert.ok(near(moved.x, start.x - 150) && near(moved.y, start.y + 90), JSON.stringify({ start, moved }));

    // On the page below the bar the same gesture only selects text.
    await pointerDrag(display, { x: moved.x + 400, y: moved.y + 300 }, { dx: 120, dy: 60 }, () => true);
    await sleep(500);
    assert.deepEqual(geometry(display, id), moved);
  });

  test('the folder picker opens a real dialog and cancelling answers null', async () => {
    const answer = app.session.invoke('plugin:dialog|open', {
      options: { directory: true, multiple: false, title: 'Installationsordner wählen', defaultPath: '/tmp' },
    });
    const [dialog] = await waitFor(() => {
      const found = windowsNamed(display, 'Installationsordner wählen');
      return found.length ? found : null;
    }, { what: 'the folder chooser' });
    await sleep(1000); // let it draw its contents for the picture
    await savePicture(display, null, 'folder-picker.png');
    x11(display, 'xdotool', 'windowactivate', '--sync', dialog);
    x11(display, 'xdotool', 'key', '--clearmodifiers', 'Escape');
    assert.deepEqual(await answer, { ok: null });
    await waitFor(() => windowsNamed(display, 'Installationsordner wählen').length === 0, { what: 'the chooser to close' });
  });

  test('alert returns at once and shows a message; confirm answers the choice', async () => {
    const dialogs = () => windowsNamed(display, 'Calvex Desktop').filter((w) => w !== id);
    const shown = await app.session.execute(`alert('Hallo aus dem Test'); return 'returned';`);
    assert.equal(shown, 'returned'); // the page did not wait for the dialog
    const [message] = await waitFor(() => (dialogs().length ? dialogs() : null), { what: 'the message dialog' });
    await sleep(500);
    await savePicture(display, null, 'alert.png');
    x11(display, 'xdotool', 'windowactivate', '--sync', message);
    x11(display, 'xdotool', 'key', '--clearmodifiers', 'Return');
    await waitFor(() => dialogs().length === 0, { what: 'the message to close' });

    for (const [key, chosen] of [['Return', true], ['Escape', false]]) {
      const answer = app.session.executeAsync(
        `const done = arguments[0];
         const result = confirm('Wirklich fortfahren?');
         Promise.resolve(result).then((ok) => done({ promise: result instanceof Promise, ok }), (e) => done({ error: String(e) }));`,
      );
      const [question] = await waitFor(() => (dialogs().length ? dialogs() : null), { what: 'the confirm dialog' });
      x11(display, 'xdotool', 'windowactivate', '--sync', question);
      x11(display, 'xdotool', 'key', '--clearmodifiers', key);
      assert.deepEqual(await answer, { promise: true, ok: chosen }, key);
      await waitFor(() => dialogs().length === 0, { what: 'the confirm dialog to close' });
    }
  });

  test('new-tab link clicks go to the opener, whose commands the capability refuses', async () => {
    // A listener added after the opener's sees its decision, then cancels the
    // click itself so that no link is followed (all addresses stay on this machine).
    const cancelled = await app.session.execute(
      `const cases = arguments[0];
       let seen = null;
       const record = (e) => {
         seen = e.defaultPrevented;
         e.preventDefault();
       };
       window.addEventListener('click', record);
       const result = cases.map(([href, target, init]) => {
         const link = document.createElement('a');
         link.href = href;
         if (target) link.target = target;
         document.body.appendChild(link);
         seen = null;
         link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init }));
         link.remove();
         return seen;
       });
       window.removeEventListener('click', record);
       return result;`,
      [
        ['http://127.0.0.1:9/blank', '_blank', {}],
        ['http://127.0.0.1:9/ctrl', null, { ctrlKey: true }],
        ['mailto:info@example.com', null, { shiftKey: true }],
        ['tel:+49301234', '_blank', {}],
        ['http://127.0.0.1:9/meta', '_blank', { metaKey: true }],
        ['http://127.0.0.1:9/alt', '_blank', { altKey: true }],
        ['http://127.0.0.1:9/same-tab', null, {}],
        ['ftp://127.0.0.1:9/', '_blank', {}],
        ['http://127.0.0.1:9/middle', '_blank', { button: 1 }],
      ],
    );
    assert.deepEqual(cancelled, [true, true, true, true, false, false, false, false, false]);
    assert.deepEqual(await app.session.invoke('plugin:opener|open_url', { url: 'http://127.0.0.1:9/' }), {
      err: 'Command plugin:opener|open_url not allowed by ACL',
    });
    assert.equal(await app.session.url(), 'calvex://localhost/index.html');
    assert.equal((await app.session.windowHandles()).length, 1);
  });

  test('Schließen closes the window and ends the program', async () => {
    await pointerClick(app.session, id, 'button[aria-label="Schließen"]');
    await app.waitForExit();
    assert.equal(windowsNamed(display, 'Calvex Desktop').length, 0);
  });
});
