// A page of another origin in a frame of the program's page, as the ERP web UI is shown.
import assert from 'node:assert/strict';

import { HANG_MS } from './hang.mjs';
import { geometry, pointerTo, windowsNamed, x11 } from './ui.mjs';
import { ELEMENT } from './webdriver.mjs';

// Adds an iframe with `src` to the current page and returns its element once loaded.
export async function frameOutside(session, src, id = 'e2e-frame') {
  const loaded = await session.executeAsync(
    `const [src, id, hang, done] = arguments;
     const frame = document.createElement('iframe');
     frame.id = id;
     frame.src = src;
     frame.onload = () => done(true);
     document.body.appendChild(frame);
     setTimeout(() => done(false), hang);`,
    src,
    id,
    HANG_MS,
  );
  assert.equal(loaded, true, `${src} loaded in a frame`);
  const [frame] = await session.findAll(`#${id}`);
  assert.ok(frame?.[ELEMENT]);
  return frame;
}

// Runs `script` (asynchronous, as WebDriver's executeAsync takes it) inside
// `frame` and comes back to the page.
export async function inFrame(session, frame, script, ...args) {
  await session.switchToFrame(frame);
  try {
    return await session.executeAsync(script, ...args);
  } finally {
    await session.switchToParent();
  }
}

// A real press (XTest) on the element `css` of `frame`, as a user gives it.
// The frame is first put where the user can reach it: frameOutside adds it
// below the application's view.
export async function pressInFrame(display, session, frame, css) {
  const box = await session.execute(
    `const frame = arguments[0];
     Object.assign(frame.style, { position: 'fixed', top: '0', left: '0', zIndex: '2147483647' });
     const r = frame.getBoundingClientRect();
     return [r.left + frame.clientLeft, r.top + frame.clientTop];`,
    frame,
  );
  await session.switchToFrame(frame);
  let inner;
  try {
    inner = await session.execute(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return [r.left + r.width / 2, r.top + r.height / 2];`,
      css,
    );
  } finally {
    await session.switchToParent();
  }
  const [window] = windowsNamed(display, 'Calvex Desktop');
  const { x, y } = geometry(display, window);
  pointerTo(display, x + box[0] + inner[0], y + box[1] + inner[1]);
  x11(display, 'xdotool', 'click', '1');
}
