// The frame in which the application page shows the connected instance, as a
// user who starts the program into a remembered instance meets it.
import { ELEMENT } from './webdriver.mjs';
import { find, textOf } from './ui.mjs';
import { waitFor } from './program.mjs';

export const instanceFrameCss = 'iframe[title="Calvex"]';

// Without a GPU the web view's DMA-BUF renderer leaves composited layers blank
// under Xvfb; the older renderer draws them.
export const framedEnv = { CALVEX_LOCAL_ERP: undefined, WEBKIT_DISABLE_DMABUF_RENDERER: '1' };

// How many elements match `css`; -1 while the page is being replaced.
export function count(session, css) {
  return session.findAll(css).then((found) => found.length, () => -1);
}

// Starts the application page over with `url` as the remembered instance.
export async function openInstance(app, url) {
  await app.session.execute(`localStorage.setItem('instanceUrl', arguments[0]);`, url);
  // Navigating through the driver returns once the new page has loaded.
  await app.session.navigate(await app.session.url());
  await app.ready();
  await waitFor(() => count(app.session, instanceFrameCss).then((n) => n === 1), { what: 'the frame' });
}

// Runs `body` inside the instance's frame and comes back to the application page.
export async function inInstanceFrame(session, body) {
  await session.switchToFrame({ [ELEMENT]: await find(session, instanceFrameCss) });
  try {
    return await body();
  } finally {
    await session.switchToParent();
  }
}

export function instanceFrameText(session, css) {
  return inInstanceFrame(session, () => textOf(session, css));
}
