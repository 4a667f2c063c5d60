// The save dialog of a download as a user meets it: in a home whose download folder is
// set, read through the accessibility tree (the program runs with NO_AT_BRIDGE unset).
import fs from 'node:fs';
import path from 'node:path';

import { tempDir, waitFor } from './program.mjs';
import { dialogTexts, x11 } from './ui.mjs';

export const saveDialogTitle = 'Download speichern';

// A home whose download folder (the XDG user dirs of its configuration) is its Downloads,
// as on a user's desktop: `env` starts a program in it, `downloads` is where it saves.
export function downloadHome() {
  const home = tempDir('calvex-home-');
  const config = tempDir('calvex-config-');
  const downloads = path.join(home, 'Downloads');
  fs.mkdirSync(downloads);
  fs.writeFileSync(path.join(config, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  return { home, downloads, env: { HOME: home, XDG_CONFIG_HOME: config } };
}

// Whether the window system may give dialog `id` the keyboard: a dialog that can act for
// the page takes none for a moment after it appears.
export function takesKeyboard(display, id) {
  return /accepts input or input focus: True/.test(x11(display, 'xprop', '-id', id, 'WM_HINTS'));
}

// The texts of the entries of the dialog named `title` ([] until the tree has them).
export function dialogEntries(display, busAddress, title = saveDialogTitle) {
  return (dialogTexts(display, busAddress, title) ?? []).filter(([kind]) => kind === 'entry').map(([, text]) => text);
}

// Waits until dialog `id` of `app` proposes `name` and takes the keyboard: a key sent
// before then would be lost, however long the machine took to get there.
export async function waitUntilReadyForKeys(display, app, id, name, title = saveDialogTitle) {
  await waitFor(() => dialogEntries(display, app.busAddress, title).includes(name), { what: `the proposed name ${name}` });
  await waitFor(() => takesKeyboard(display, id), { what: 'the dialog to take the keyboard' });
}
