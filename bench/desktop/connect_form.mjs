// The connect form as a user reaches it, through the X server (paint.mjs):
// the keyboard follows the pointer (no window manager), so the pointer rests
// on the window; Tab through the page until a key press shows a glyph, then
// click into the field as a user would (the pointer stays over it).
import { sleep } from './whole_program.mjs';

// The address field's rectangle on the screen.
export async function findAddressField(probe, where) {
  for (let attempt = 0; attempt < 3; attempt++) {
    await probe.pointer(where.x + where.w / 2, where.y + where.h / 2);
    for (let tab = 0; tab < 15; tab++) {
      const box = await probe.locate('w', where, 600);
      if (box) {
        await probe.click(box.x + 200, box.y + Math.round(box.h / 2));
        await sleep(300);
        const field = { x: box.x - 40, y: box.y - 12, w: 560, h: box.h + 24 };
        // The click must have left the keys in the field; else look again.
        if (await probe.locate('w', field, 600)) return field;
        break;
      }
      await probe.key('Tab');
    }
  }
  throw new Error('no text field took the keys');
}

export async function clearField(probe) {
  await probe.key('a', 'Control_L');
  await probe.key('BackSpace');
  await sleep(300);
}

const keysyms = { '.': ['period'], ':': ['colon', 'Shift_L'], '/': ['slash'] };

// Types a text of digits, lower-case letters and . : / key by key, at a brisk
// typist's pace. The engine takes a key only after the one before, and a
// click is queued apart from keys, so the caller lets the keys arrive before
// it clicks.
// With `field`, each key waits until its glyph is in the field (at most
// `timeoutMs`), as a typist waits on a slow machine.
export async function typeText(probe, text, { perKeyMs = 80, field = null, timeoutMs = 2500 } = {}) {
  for (const ch of text) {
    const [key, modifier] = keysyms[ch] ?? [ch];
    if (field && !modifier) await probe.type(key, 1, field, timeoutMs);
    else await probe.key(key, modifier);
    await sleep(perKeyMs);
  }
}
