// Page interaction through WebDriver element commands (what a user does:
// clicking, typing) and the X server's view of the windows (xdotool, xprop).
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { ELEMENT } from './webdriver.mjs';
import { HANG_MS, sleep, waitFor } from './program.mjs';

export async function find(session, css) {
  const element = await session.call('POST', '/element', { using: 'css selector', value: css });
  return element[ELEMENT];
}

// Clicks the element; one that React replaced between finding and clicking is found again.
export async function click(session, css) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      await session.call('POST', `/element/${await find(session, css)}/click`, {});
      return;
    } catch (error) {
      if (attempt === 5 || !/stale element/.test(String(error.message))) throw error;
      await sleep(100);
    }
  }
}

export async function type(session, css, text) {
  const id = await find(session, css);
  await session.call('POST', `/element/${id}/clear`, {});
  await session.call('POST', `/element/${id}/value`, { text });
}

// The trimmed text of the first element matching `css`, or null when there is none.
export function textOf(session, css) {
  return session.execute(
    `const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null;`,
    css,
  );
}

export function waitForText(session, css, expected, what = css) {
  return waitFor(
    async () => {
      const text = await textOf(session, css).catch(() => null);
      return (typeof expected === 'function' ? expected(text) : text === expected) ? text : null;
    },
    { what: `${what} to read ${expected}` },
  );
}

// X tools on `display`.
export function x11(display, tool, ...args) {
  return execFileSync(tool, args, {
    env: { ...process.env, DISPLAY: display.display },
    encoding: 'utf8',
  });
}

// A picture of the window named `title` (of the whole display when `title` is null) as the
// X server shows it, kept in CALVEX_SCREENSHOT_DIR for a person to look at. The driver's
// own screenshot waits for a repaint that a window need not make (it hung for the setup
// window once), and a picture never decides a test.
export async function savePicture(display, title, name) {
  const folder = process.env.CALVEX_SCREENSHOT_DIR;
  if (!folder) return;
  fs.mkdirSync(folder, { recursive: true });
  try {
    let id = 'root';
    if (title) {
      await sleep(300); // the last frame reaches the screen
      [id] = windowsNamed(display, title);
      if (!id) throw new Error('no such window');
    }
    x11(display, 'import', '-window', id, path.join(folder, name));
  } catch (error) {
    console.log(`# screenshot ${name} not taken: ${error.message}`);
  }
}

// The ids of the visible top-level windows whose name is `name`.
export function windowsNamed(display, name) {
  try {
    return x11(display, 'xdotool', 'search', '--onlyvisible', '--name', `^${name}$`)
      .split('\n')
      .filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

// What a window of the program shows, read through the accessibility tree as
// a user's screen reader reads it: [kind, text] pairs (label, entry, button, check)
// of the top-level window named `title`, or null when there is none. The
// program must run with its accessibility bridge on (NO_AT_BRIDGE unset).
// With `states`, a button's pair carries 'active' or 'inactive' and where it
// is on the screen, 'x,y,width,height'.
export function dialogTexts(display, busAddress, title, { states = false } = {}) {
  try {
    const out = execFileSync(process.env.CALVEX_DIALOG_TEXTS, [...(states ? ['--states'] : []), title], {
      env: { ...process.env, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: busAddress },
      encoding: 'utf8',
      timeout: HANG_MS,
    });
    return out.split('\n').filter(Boolean).map((line) => line.split('\t'));
  } catch {
    return null;
  }
}

// Waits until the button `label` of the window named `title` can be pressed:
// a dialog that can act for a page shows its answers inactive for a moment
// after it comes into sight or back to the front, and takes no input
// meanwhile. With `focused`, only once the program has seen the window get
// the focus (which starts that moment anew) and its moment passed after that.
export function waitForActiveButton(display, busAddress, title, label, { focused = true } = {}) {
  return waitFor(
    () => {
      const lines = dialogTexts(display, busAddress, title, { states: true }) ?? [];
      if (focused && !lines.some(([kind, , state]) => kind === 'window' && state === 'active')) return false;
      return lines.some(([kind, text, state]) => kind === 'button' && text.replace('_', '') === label && state === 'active');
    },
    { what: `the button ${label} of "${title}" to answer` },
  );
}

// Openbox on `display`: minimising and maximising are requests to a window
// manager, which a bare X server does not have.
export async function startWindowManager(display) {
  const child = spawn('openbox', ['--sm-disable'], {
    env: { ...process.env, DISPLAY: display.display },
    stdio: 'ignore',
  });
  await waitFor(
    () => {
      try {
        return /window id #/.test(x11(display, 'xprop', '-root', '_NET_SUPPORTING_WM_CHECK'));
      } catch {
        return false;
      }
    },
    { what: 'the window manager' },
  );
  return {
    async stop() {
      if (child.exitCode !== null) return;
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await gone;
    },
  };
}

// The _NET_WM_STATE atoms of window `id`.
export function netState(display, id) {
  const text = x11(display, 'xprop', '-id', id, '_NET_WM_STATE');
  return text.includes('=') ? text.split('=')[1].split(',').map((s) => s.trim()) : [];
}

// Geometry of window `id` as the X server has it (frameless: the window itself).
export function geometry(display, id) {
  const text = x11(display, 'xdotool', 'getwindowgeometry', '--shell', id);
  const value = (key) => Number(new RegExp(`${key}=(-?\\d+)`).exec(text)[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

// Real pointer input (XTest) on `display`: moves the pointer to (x, y) and
// waits until the X server has it there. xdotool's wait is for the pointer to
// leave where it was, which a move to the same place never does.
export function pointerTo(display, x, y) {
  const [px, py] = [Math.round(x), Math.round(y)];
  const at = x11(display, 'xdotool', 'getmouselocation', '--shell');
  if (at.includes(`X=${px}\n`) && at.includes(`Y=${py}\n`)) return;
  x11(display, 'xdotool', 'mousemove', '--sync', String(px), String(py));
}

// Presses the primary button at (x, y), moves the pointer by (dx, dy) and lets
// go once `settled()` holds. A move or resize that the window manager starts
// after the press follows the next motion, so the pointer keeps busy until then.
// Each of the `steps` motions may make the window draw itself anew.
export async function pointerDrag(display, { x, y }, { dx, dy }, settled, { steps = 10 } = {}) {
  pointerTo(display, x, y);
  x11(display, 'xdotool', 'mousedown', '1');
  for (let step = 1; step <= steps; step += 1) {
    pointerTo(display, x + (dx * step) / steps, y + (dy * step) / steps);
    await sleep(40);
  }
  let nudge = 0;
  await waitFor(
    () => {
      nudge = 1 - nudge;
      pointerTo(display, x + dx + nudge, y + dy);
      return settled();
    },
    { what: 'the pointer drag to settle' },
  ).finally(() => {
    pointerTo(display, x + dx, y + dy);
    x11(display, 'xdotool', 'mouseup', '1');
  });
}

export { sleep };
