// The program's look, held still: pictures of its window (the X server's
// pixels, as the user sees them) with every animation paused at fixed times,
// so that two builds can be compared pixel by pixel. A cheaper way to draw
// must leave these pictures as they were.
//
//   node bench/desktop/look.mjs --out DIR            takes the pictures
//   node bench/desktop/look.mjs --compare DIR1 DIR2  compares two sets
//
// Pictures: the connect view as it settles (entrance done) and its
// decorations (border turn, orbs) at fixed times, the form with an address
// typed into the focused field, and the application view (a remembered
// instance's page in its frame). Compare prints, per picture, the pixels that
// differ by more than 2 and by more than 16 levels in a channel (the second
// count leaves antialiasing's and blending's rounding aside) and the largest
// difference.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { launch, sleep, startDisplay, tempDir } from '../../tests/e2e/harness/program.mjs';
import { startInstance } from './first_view.mjs';
import { backdropColour, startPaintProbe, windowRect } from './paint.mjs';
import { binaries, mainWindowSize } from './whole_program.mjs';

const { values, positionals } = parseArgs({
  options: { out: { type: 'string' }, compare: { type: 'boolean' } },
  allowPositionals: true,
});

// Milliseconds into the endless animations (border: 8 s a turn; orbs: 9 s).
export const decorationTimes = [0, 1000, 2000, 3500, 5000, 6500];

function pixels(file) {
  const ppm = execFileSync('convert', [file, '-depth', '8', 'ppm:-'], { maxBuffer: 64 * 1024 * 1024 });
  // P6 header: magic, width, height, maxval, each followed by whitespace.
  const fields = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(ppm[at]))) at++;
    let end = at;
    while (!/\s/.test(String.fromCharCode(ppm[end]))) end++;
    fields.push(ppm.subarray(at, end).toString());
    at = end;
  }
  return { width: Number(fields[1]), height: Number(fields[2]), data: ppm.subarray(at + 1) };
}

function compare(dirA, dirB) {
  const names = fs.readdirSync(dirA).filter((n) => n.endsWith('.png')).sort();
  let worst = 0;
  for (const name of names) {
    if (!fs.existsSync(path.join(dirB, name))) {
      console.log(`${name}: missing in ${dirB}`);
      continue;
    }
    const a = pixels(path.join(dirA, name));
    const b = pixels(path.join(dirB, name));
    if (a.width !== b.width || a.height !== b.height) {
      console.log(`${name}: sizes differ`);
      continue;
    }
    let over2 = 0;
    let over16 = 0;
    let largest = 0;
    for (let i = 0; i < a.data.length; i += 3) {
      const d = Math.max(
        Math.abs(a.data[i] - b.data[i]),
        Math.abs(a.data[i + 1] - b.data[i + 1]),
        Math.abs(a.data[i + 2] - b.data[i + 2]),
      );
      if (d > 2) over2++;
      if (d > 16) over16++;
      largest = Math.max(largest, d);
    }
    worst = Math.max(worst, over16);
    console.log(`${name}: ${over2} pixels differ by > 2, ${over16} by > 16 (largest ${largest}) of ${a.width * a.height}`);
  }
  return worst;
}

async function takePictures(out) {
  fs.mkdirSync(out, { recursive: true });
  const display = await startDisplay();
  const probe = await startPaintProbe(display); // the flat backdrop
  const where = windowRect(display, mainWindowSize());
  const shoot = (name) =>
    execFileSync('import', [
      '-display', display.display, '-window', 'root',
      '-crop', `${where.w}x${where.h}+${where.x}+${where.y}`, '+repage', path.join(out, `${name}.png`),
    ]);
  const instance = await startInstance();
  // Both builds draw the same way, as scripts/run.sh runs them on a virtual display.
  const env = { WEBKIT_DISABLE_DMABUF_RENDERER: '1' };
  const profiles = { connect: tempDir('calvex-look-connect-'), app: tempDir('calvex-look-app-') };
  // The pointer out of the window: the card's glow follows it.
  await probe.pointer(0, 0);
  // Every animation paused: the finite ones at their end, the endless ones at `time`.
  const hold = `
    const [time, done] = arguments;
    for (const a of document.getAnimations()) {
      a.pause();
      const t = a.effect.getComputedTiming();
      a.currentTime = t.iterations === Infinity ? time : t.endTime;
    }
    requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`;
  try {
    const app = await launch({ program: binaries.desktop, display, profile: profiles.connect, env });
    try {
      await app.ready();
      await app.session.executeAsync(
        `const done = arguments[0];
         const wait = () => document.querySelector('[data-testid="connect-card"] img, [data-testid="connect-card"]')
           && document.querySelector('img[src*="calvex-logo-text"]')?.complete ? done(true) : setTimeout(wait, 50);
         wait();`,
      );
      await sleep(1500);
      for (const time of decorationTimes) {
        await app.session.executeAsync(hold, time);
        await sleep(400);
        shoot(`connect-decorations-${String(time).padStart(5, '0')}ms`);
      }
      await app.session.execute(`
        const field = document.getElementById('instance-domain');
        field.style.caretColor = 'transparent'; // a blinking caret is in either phase in a picture
        field.focus();
        const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
        set.call(field, 'https://firma.example.de');
        field.dispatchEvent(new Event('input', { bubbles: true }));`);
      await sleep(600); // the focus transitions end
      await app.session.executeAsync(hold, 2000);
      await sleep(400);
      shoot('connect-typed');
      await app.session.execute('localStorage.setItem("instanceUrl", arguments[0]);', instance.origin);
    } finally {
      await app.stop();
    }
    const framed = instance.pageRequested();
    const appView = await launch({ program: binaries.desktop, display, profile: profiles.connect, env });
    try {
      await appView.ready();
      await framed;
      await sleep(1500);
      await appView.session.executeAsync(hold, 0);
      await sleep(400);
      shoot('application');
    } finally {
      await appView.stop();
    }
  } finally {
    await instance.close();
    await probe.close();
    await display.stop();
    for (const dir of Object.values(profiles)) fs.rmSync(dir, { recursive: true, force: true });
  }
  console.log(`pictures in ${out} (backdrop #${backdropColour})`);
}

if (values.compare) {
  const [a, b] = positionals;
  compare(a, b);
} else if (values.out) {
  await takePictures(values.out);
} else {
  console.error('usage: look.mjs --out DIR | --compare DIR1 DIR2');
  process.exit(2);
}
