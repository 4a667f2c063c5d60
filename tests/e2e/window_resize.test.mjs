// Resizing the frameless window from its edges and corners, as a user does it:
// real pointer input (XTest) on a real X display with a window manager. A
// band along the border shows the resize cursors and hands a press to the
// window manager; the page never sees the band's presses. Maximised or
// fullscreen windows and the fixed setup window have no band.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { connect } from './harness/connect_form.mjs';
import { FakeInstance } from './harness/fake_instance.mjs';
import { launch, programs, removeProfile, sleep, tempDir, waitFor } from './harness/program.mjs';
import { startXvfb } from './harness/xvfb.mjs';
import {
  click,
  geometry,
  netState,
  pointerDrag,
  pointerTo,
  startWindowManager,
  type,
  waitForText,
  windowsNamed,
  x11,
} from './harness/ui.mjs';

const cursorProbe = process.env.CALVEX_CURSOR_NAME ?? path.resolve('build/tests/e2e/calvex-cursor-name');
// Without a GPU the web view's DMA-BUF renderer leaves composited layers blank under Xvfb.
const env = { CALVEX_LOCAL_ERP: undefined, WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
const band = 5; // the band's thickness in pixels; the first pixel inside is the page's
const kept = 2; // what the band keeps of its thickness over a title-bar button
const resizeCorner = 16; // how far a corner reaches along its edges
const minimum = { width: 1024, height: 640 };

const resizeCursors = [
  'top_left_corner', 'top_side', 'top_right_corner', 'left_side',
  'right_side', 'bottom_left_corner', 'bottom_side', 'bottom_right_corner',
];

// The X server's display with openbox, for the programs of one describe block.
function displayWithWindowManager(size) {
  const state = {};
  before(async () => {
    state.display = await startXvfb(size);
    state.wm = await startWindowManager(state.display);
  });
  after(async () => {
    await state.wm?.stop();
    await state.display?.stop();
  });
  return state;
}

// Launches `program` and waits for its one window; the window's X id is `id`.
function programWindow(state, program, title) {
  const held = {};
  before(async () => {
    held.app = await launch({ program, display: state.display, env });
    await held.app.ready();
    [held.id] = await waitFor(() => {
      const found = windowsNamed(state.display, title);
      return found.length === 1 ? found : null;
    }, { what: `the window of ${title}` });
  });
  after(async () => held.app?.stop());
  return held;
}

const cursorName = (display) =>
  execFileSync(cursorProbe, { env: { ...process.env, DISPLAY: display.display }, encoding: 'utf8' }).trim();

// Points of window `g` by where they lie: `inset` pixels in from the sides named.
function pointOf(g, where, inset) {
  const x = where.includes('left') ? inset : where.includes('right') ? g.width - 1 - inset : g.width / 2;
  const y = where.includes('top') ? inset : where.includes('bottom') ? g.height - 1 - inset : g.height / 2;
  return { x: g.x + Math.round(x), y: g.y + Math.round(y) };
}

// Records the page's pointer and mouse handlers' events from now on.
async function recordPagePresses(session) {
  await session.execute(
    `window.__presses = [];
     for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click', 'auxclick', 'contextmenu'])
       window.addEventListener(type, (e) => window.__presses.push(type + ' ' + e.button), true);`,
  );
}
const pagePresses = (session) => session.execute('const seen = window.__presses; window.__presses = []; return seen;');

// Waits for the window to have geometry `want` (fields left out are not checked).
function waitForGeometry(display, id, want, what) {
  return waitFor(() => {
    const now = geometry(display, id);
    return Object.entries(want).every(([key, value]) => now[key] === value) ? now : null;
  }, { what: `${what}: ${JSON.stringify(want)}` });
}

// Presses each title-bar button from its edges, 2 px inside the window (and
// the close button 3 px inside the corner), and checks that the press reached
// that button and nothing else; the outermost 2 px show the band's cursors.
async function checkTitleBarButtons(display, { app, id }) {
  const g = geometry(display, id);
  // Every press on a button is recorded by its label and kept from the page's handlers.
  const buttons = await app.session.execute(
    `window.__pressed = [];
     window.__recordButtons = true;
     for (const type of ['mousedown', 'click']) window.addEventListener(type, (e) => {
       if (!window.__recordButtons) return;
       const button = e.target instanceof Element ? e.target.closest('button') : null;
       window.__pressed.push(type + ' ' + (button ? button.getAttribute('aria-label') : '-'));
       e.stopPropagation();
       e.preventDefault();
     }, true);
     const boxes = {};
     for (const label of ['Minimieren', 'Maximieren', 'Schließen']) {
       const r = document.querySelector('button[aria-label="' + label + '"]').getBoundingClientRect();
       boxes[label] = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
     }
     return boxes;`,
  );
  const close = buttons['Schließen'];
  assert.equal(close.right, g.width); // the close button reaches the window's right edge
  assert.equal(close.top, 0);
  const mid = (b) => Math.round((b.left + b.right) / 2);
  const points = [
    ['Schließen', 'the window\'s top right corner, 3 px in', g.width - 1 - 3, 3],
    ['Schließen', 'the top right corner, 2 px in', g.width - 1 - kept, kept],
    ['Schließen', 'its top edge, 2 px in', mid(close), kept],
    ['Schließen', 'its right edge, 2 px in', g.width - 1 - kept, Math.round(close.bottom / 2)],
    ['Schließen', 'its bottom right corner, 2 px in from the right', g.width - 1 - kept, Math.ceil(close.bottom) - 1],
    ['Maximieren', 'its top edge, 2 px in', mid(buttons['Maximieren']), kept],
    ['Maximieren', 'its top left corner, 2 px in', Math.ceil(buttons['Maximieren'].left), kept],
    ['Minimieren', 'its top edge, 2 px in', mid(buttons['Minimieren']), kept],
    ['Minimieren', 'its top left corner, 2 px in', Math.ceil(buttons['Minimieren'].left), kept],
  ];
  try {
    for (const [label, where, x, y] of points) {
      pointerTo(display, g.x + x, g.y + y);
      await waitFor(() => !resizeCursors.includes(cursorName(display)), { what: `no resize cursor at ${label}: ${where}` });
      x11(display, 'xdotool', 'click', '1');
      const pressed = await waitFor(async () => {
        const seen = await app.session.execute('return window.__pressed;');
        return seen.some((press) => press.startsWith('click')) ? seen : null;
      }, { what: `the press at ${label}: ${where}` });
      await app.session.execute('window.__pressed = [];');
      assert.deepEqual(pressed, ['mousedown ' + label, 'click ' + label], `${label}: ${where}`);
    }
    // The outermost 2 px over the buttons are still the band's.
    for (const [x, y, cursor] of [[g.width - 1, 0, 'top_right_corner'], [g.width - kept, kept - 1, 'top_right_corner'],
      [mid(close), kept - 1, 'top_side'], [g.width - kept, Math.max(resizeCorner, Math.round(close.bottom / 2)), 'right_side']]) {
      pointerTo(display, g.x + x, g.y + y);
      await waitFor(() => cursorName(display) === cursor, { what: `${cursor} at ${x}, ${y}` });
    }
    assert.deepEqual(geometry(display, id), g);
  } finally {
    await app.session.execute('window.__recordButtons = false;');
  }
}

describe('Calvex Desktop on a 1920 × 1080 screen', () => {
  const screen = displayWithWindowManager({ width: 1920, height: 1080 });
  const main = programWindow(screen, programs.desktop, 'Calvex Desktop');
  const normal = { x: 240, y: 90, width: 1440, height: 900 };
  const restore = async () => {
    await main.app.session.setRect(normal);
    await waitForGeometry(screen.display, main.id, normal, 'the window back at its start');
  };

  test('each edge and corner shows its resize cursor; a pixel further in shows the page\'s', async () => {
    const g = geometry(screen.display, main.id);
    assert.deepEqual(g, normal);
    const places = ['top left', 'top', 'top right', 'left', 'right', 'bottom left', 'bottom', 'bottom right'];
    for (const [i, where] of places.entries()) {
      // In the top right corner lies the close button, which has all but the outermost 2 px.
      for (const inset of where === 'top right' ? [0, kept - 1] : [0, band - 1]) {
        const { x, y } = pointOf(g, where, inset);
        pointerTo(screen.display, x, y);
        await waitFor(() => cursorName(screen.display) === resizeCursors[i], { what: `${resizeCursors[i]} at ${where}` });
      }
      // The page's own cursor just inside the band (it draws the title bar at the top).
      const { x, y } = pointOf(g, where, band);
      pointerTo(screen.display, x, y);
      const inside = await waitFor(() => {
        const name = cursorName(screen.display);
        return resizeCursors.includes(name) ? null : name;
      }, { what: `the page's cursor inside ${where}` });
      assert.ok(!resizeCursors.includes(inside), `${where}: ${inside}`);
    }
  });

  test('dragging each edge and corner resizes the window by the drag', async () => {
    // Each drag starts where the one before left the window.
    const drags = [
      ['right', { dx: 120, dy: 0 }, (g) => ({ ...g, width: g.width + 120 })],
      ['bottom', { dx: 0, dy: 80 }, (g) => ({ ...g, height: g.height + 80 })],
      ['left', { dx: -100, dy: 0 }, (g) => ({ ...g, x: g.x - 100, width: g.width + 100 })],
      ['top', { dx: 0, dy: -60 }, (g) => ({ ...g, y: g.y - 60, height: g.height + 60 })],
      ['bottom left', { dx: 150, dy: -70 }, (g) => ({ ...g, x: g.x + 150, width: g.width - 150, height: g.height - 70 })],
      ['top right', { dx: -90, dy: 40 }, (g) => ({ ...g, y: g.y + 40, width: g.width - 90, height: g.height - 40 })],
      ['top left', { dx: 30, dy: 20 }, (g) => ({ x: g.x + 30, y: g.y + 20, width: g.width - 30, height: g.height - 20 })],
      ['bottom right', { dx: -200, dy: -100 }, (g) => ({ ...g, width: g.width - 200, height: g.height - 100 })],
    ];
    try {
      for (const [where, by, expected] of drags) {
        const start = geometry(screen.display, main.id);
        const want = expected(start);
        const same = () => JSON.stringify(geometry(screen.display, main.id)) === JSON.stringify(want);
        await pointerDrag(screen.display, pointOf(start, where, 1), by, same, { steps: 3 });
        await waitForGeometry(screen.display, main.id, want, `after the drag on the ${where}`);
      }
      // The page follows the window's size.
      const now = geometry(screen.display, main.id);
      await waitFor(async () => {
        const [w, h] = await main.app.session.execute('return [innerWidth, innerHeight];');
        return w === now.width && h === now.height;
      }, { what: 'the page to take the new size' });
    } finally {
      await restore();
    }
  });

  test('the minimum size holds from every side, and the opposite edge stays where it was', async () => {
    const cases = [
      ['left', { dx: 700, dy: 0 }, (g) => ({ x: g.x + g.width - minimum.width, y: g.y, width: minimum.width, height: g.height })],
      ['top', { dx: 0, dy: 500 }, (g) => ({ x: g.x, y: g.y + g.height - minimum.height, width: g.width, height: minimum.height })],
      ['top left', { dx: 600, dy: 400 }, (g) => ({
        x: g.x + g.width - minimum.width, y: g.y + g.height - minimum.height, ...minimum,
      })],
      ['bottom right', { dx: -600, dy: -400 }, (g) => ({ x: g.x, y: g.y, ...minimum })],
    ];
    try {
      for (const [where, by, expected] of cases) {
        const want = expected(normal);
        const same = () => JSON.stringify(geometry(screen.display, main.id)) === JSON.stringify(want);
        await pointerDrag(screen.display, pointOf(normal, where, 1), by, same, { steps: 3 });
        await waitForGeometry(screen.display, main.id, want, `at the minimum from the ${where}`);
        await restore();
      }
    } finally {
      await restore();
    }
  });

  test('presses on the band reach no page handler; a pixel further in they do', async () => {
    const g = geometry(screen.display, main.id);
    await recordPagePresses(main.app.session);
    for (const where of ['top left', 'top', 'right', 'bottom', 'bottom left', 'left']) {
      for (const button of ['1', '3']) {
        const { x, y } = pointOf(g, where, band - 1);
        pointerTo(screen.display, x, y);
        x11(screen.display, 'xdotool', 'click', button);
      }
    }
    // A press inside, which the page does get, shows that the band's would have arrived by now.
    const { x, y } = pointOf(g, 'left', band);
    pointerTo(screen.display, x, y);
    x11(screen.display, 'xdotool', 'click', '1');
    const seen = await waitFor(async () => {
      const presses = await main.app.session.execute('return window.__presses;');
      return presses.includes('click 0') ? presses : null;
    }, { what: 'the press inside to reach the page' });
    assert.deepEqual(seen, ['pointerdown 0', 'mousedown 0', 'pointerup 0', 'mouseup 0', 'click 0']);
    assert.deepEqual(geometry(screen.display, main.id), g);
  });

  test('just below the top band the title bar still moves the window', async () => {
    const g = geometry(screen.display, main.id);
    const want = { x: g.x - 150, y: g.y + 90, width: g.width, height: g.height };
    const near = () => {
      const now = geometry(screen.display, main.id);
      return Math.abs(now.x - want.x) <= 1 && now.y === want.y && now.width === want.width && now.height === want.height;
    };
    try {
      await pointerDrag(screen.display, { x: g.x + 400, y: g.y + band }, { dx: -150, dy: 90 }, near);
      await waitForGeometry(screen.display, main.id, want, 'after the move');
    } finally {
      await restore();
    }
  });

  test('the title-bar buttons take presses up to the window\'s outermost 2 px; those still resize', async () => {
    // The report of the controls comes from a script world of its own, which the page cannot reach.
    assert.equal(await main.app.session.execute('return typeof window.webkit?.messageHandlers?.calvexEdgeControls;'), 'undefined');
    await checkTitleBarButtons(screen.display, main);
  });

  test('a maximised or fullscreen window has no band: its border pixels are the page\'s', async () => {
    const states = [
      ['_NET_WM_STATE_MAXIMIZED_VERT',
        () => main.app.session.invoke('plugin:window|toggle_maximize', { label: 'main' }),
        () => main.app.session.invoke('plugin:window|toggle_maximize', { label: 'main' })],
      ['_NET_WM_STATE_FULLSCREEN',
        () => main.app.session.call('POST', '/window/fullscreen', {}),
        () => main.app.session.execute('return document.exitFullscreen().then(() => true);')],
    ];
    for (const [atom, enter, leave] of states) {
      await enter();
      await waitFor(() => netState(screen.display, main.id).includes(atom), { what: atom });
      const whole = await waitForGeometry(screen.display, main.id, { x: 0, y: 0, width: 1920, height: 1080 }, `${atom} filling the screen`);
      try {
        await recordPagePresses(main.app.session);
        for (const where of ['right', 'bottom right']) {
          const { x, y } = pointOf(whole, where, 1);
          pointerTo(screen.display, x, y);
          await waitFor(() => !resizeCursors.includes(cursorName(screen.display)), { what: `no resize cursor at ${where}` });
          x11(screen.display, 'xdotool', 'click', '1');
          await waitFor(async () => (await pagePresses(main.app.session)).includes('click 0'), { what: `the press at ${where} to reach the page` });
        }
      } finally {
        await leave();
        await waitFor(() => !netState(screen.display, main.id).includes(atom), { what: `${atom} to go` });
        await restore();
      }
      // Back to normal, the band is back.
      pointerTo(screen.display, ...Object.values(pointOf(normal, 'right', 1)));
      await waitFor(() => cursorName(screen.display) === 'right_side', { what: 'the band back' });
    }
  });
});

describe('Calvex Desktop connected to an instance', () => {
  const screen = displayWithWindowManager({ width: 1920, height: 1080 });
  const profile = tempDir('calvex-profile-');
  const held = {};
  before(async () => {
    held.instance = await new FakeInstance().start();
    held.app = await launch({ program: programs.desktop, display: screen.display, env, profile });
    await held.app.ready();
    [held.id] = await waitFor(() => {
      const found = windowsNamed(screen.display, 'Calvex Desktop');
      return found.length === 1 ? found : null;
    }, { what: 'the window of Calvex Desktop' });
  });
  after(async () => {
    await held.app?.stop();
    await held.instance?.close();
    removeProfile(profile);
  });

  test('the taller title bar of the application view gives its buttons their edges as well', async () => {
    await connect(held.app.session, `localhost:${held.instance.port}`);
    await waitForText(held.app.session, '[data-testid="tenant-name"]', 'Muster GmbH', 'the title bar');
    // Lower than the connect view's, whose measure the band had before.
    const bottom = await held.app.session.execute('return document.querySelector(\'button[aria-label="Schließen"]\').getBoundingClientRect().bottom;');
    assert.ok(bottom > 32, `the close button ends at ${bottom}`);
    await checkTitleBarButtons(screen.display, held);
  });
});

describe('Calvex Desktop on a 1366 × 768 screen', () => {
  const screen = displayWithWindowManager({ width: 1366, height: 768 });
  const main = programWindow(screen, programs.desktop, 'Calvex Desktop');

  test('the window lies on the screen and can be resized down to its minimum', async () => {
    const g = geometry(screen.display, main.id);
    assert.ok(g.x >= 0 && g.y >= 0 && g.x + g.width <= 1366 && g.y + g.height <= 768, JSON.stringify(g));
    const want = { x: g.x, y: g.y, ...minimum };
    const same = () => JSON.stringify(geometry(screen.display, main.id)) === JSON.stringify(want);
    await pointerDrag(screen.display, pointOf(g, 'bottom right', 1), { dx: -500, dy: -300 }, same, { steps: 3 });
    await waitForGeometry(screen.display, main.id, want, 'at the minimum');
  });

  test('the close button closes the program from 3 px inside the window\'s top right corner', async () => {
    const g = geometry(screen.display, main.id);
    pointerTo(screen.display, g.x + g.width - 1 - 3, g.y + 3);
    await waitFor(() => !resizeCursors.includes(cursorName(screen.display)), { what: 'the close button under the pointer' });
    x11(screen.display, 'xdotool', 'click', '1');
    await main.app.waitForExit();
    assert.equal(windowsNamed(screen.display, 'Calvex Desktop').length, 0);
  });
});

describe('Calvex Desktop Setup', () => {
  const screen = displayWithWindowManager({ width: 1920, height: 1080 });
  const setup = programWindow(screen, programs.setup, 'Calvex Desktop Setup');

  test('has no band: its border pixels are the page\'s, and a drag there keeps 680 × 540', async () => {
    const g = geometry(screen.display, setup.id);
    assert.deepEqual([g.width, g.height], [680, 540]);
    await recordPagePresses(setup.app.session);
    for (const where of ['right', 'bottom right', 'left']) {
      const from = pointOf(g, where, 1);
      pointerTo(screen.display, from.x, from.y);
      await waitFor(() => !resizeCursors.includes(cursorName(screen.display)), { what: `no resize cursor at ${where}` });
      await pointerDrag(screen.display, from, { dx: where === 'left' ? -80 : 80, dy: 60 }, () => true);
      await waitFor(async () => (await pagePresses(setup.app.session)).includes('mouseup 0'), { what: `the press at ${where} to reach the page` });
      assert.deepEqual(geometry(screen.display, setup.id), g);
    }
  });

  test('a double click on its title bar leaves it at 680 × 540', async () => {
    const g = geometry(screen.display, setup.id);
    await setup.app.session.execute(
      `window.__counts = [];
       window.addEventListener('mousedown', (e) => window.__counts.push(e.detail), true);`,
    );
    pointerTo(screen.display, g.x + 300, g.y + 18);
    x11(screen.display, 'xdotool', 'click', '--repeat', '2', '--delay', '80', '1');
    await waitFor(async () => (await setup.app.session.execute('return window.__counts;')).includes(2), {
      what: 'the second press of the double click to reach the page',
    });
    await sleep(500); // what a maximise would take to show
    assert.ok(!netState(screen.display, setup.id).some((atom) => atom.startsWith('_NET_WM_STATE_MAXIMIZED')));
    assert.deepEqual(geometry(screen.display, setup.id), g);
    assert.deepEqual([g.width, g.height], [680, 540]);
  });
});
