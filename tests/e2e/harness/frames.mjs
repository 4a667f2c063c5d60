// A page of another origin in a frame of the program's page, as the ERP web UI is shown.
import assert from 'node:assert/strict';

import { ELEMENT } from './webdriver.mjs';

// Adds an iframe with `src` to the current page and returns its element once loaded.
export async function frameOutside(session, src, id = 'e2e-frame') {
  const loaded = await session.executeAsync(
    `const [src, id, done] = arguments;
     const frame = document.createElement('iframe');
     frame.id = id;
     frame.src = src;
     frame.onload = () => done(true);
     document.body.appendChild(frame);
     setTimeout(() => done(false), 10000);`,
    src,
    id,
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
