// The benchmarks' eye and hand (paint_probe.cpp): one probe process per
// display, commands answered in order. Rectangles are { x, y, w, h } on the
// screen; times are CLOCK_MONOTONIC nanoseconds (bigint), as process.hrtime.
import { spawn } from 'node:child_process';
import path from 'node:path';

export const paintProbe = process.env.CALVEX_PAINT_PROBE ?? path.resolve('build/bench/desktop/calvex-paint-probe');

// Where every contender's window goes (the program centres its own; the others
// are told), so one rectangle holds each of them.
export function windowRect(display, { width, height }) {
  return { x: Math.floor((display.width - width) / 2), y: Math.floor((display.height - height) / 2), w: width, h: height };
}

// The screen behind the windows: a flat colour that no view paints.
export const backdropColour = '404048';

export async function startPaintProbe(display) {
  const child = spawn(paintProbe, [], {
    env: { ...process.env, DISPLAY: display.display },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let log = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk) => (log += chunk));
  const answers = [];
  let partial = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    const lines = (partial + chunk).split('\n');
    partial = lines.pop();
    for (const line of lines) answers.shift()?.resolve(line);
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  exited.then((code) => answers.splice(0).forEach((a) => a.reject(new Error(`paint probe ended (${code}): ${log}`))));
  const ask = (line) =>
    new Promise((resolve, reject) => {
      answers.push({ resolve, reject });
      child.stdin.write(`${line}\n`);
    });
  const rect = (r) => `${r.x} ${r.y} ${r.w} ${r.h}`;

  const probe = {
    backdrop: (colour) => ask(`backdrop ${colour}`),
    async count(colour, tolerance, r) {
      return Number((await ask(`count ${colour} ${tolerance} ${rect(r)}`)).split(' ')[1]);
    },
    // The time the rectangle first held `min` to `max` pixels of the colour (within `tolerance`), or null.
    async until(colour, tolerance, min, max, r, timeoutMs = 60000) {
      const answer = await ask(`until ${colour} ${tolerance} ${min} ${max} ${rect(r)} ${timeoutMs}`);
      return answer.startsWith('at ') ? BigInt(answer.slice(3)) : null;
    },
    // Milliseconds from each key press to its glyph on screen (-1: none in time).
    async type(key, times, r, timeoutMs = 2000) {
      const answer = await ask(`type ${key} ${times} ${rect(r)} ${timeoutMs}`);
      if (!answer.startsWith('typed')) throw new Error(`paint probe: ${answer}`);
      return answer.split(' ').slice(1).map(Number);
    },
    // Where the glyph of one key press appeared, or null.
    async locate(key, r, timeoutMs = 1000) {
      const answer = await ask(`locate ${key} ${rect(r)} ${timeoutMs}`);
      if (!answer.startsWith('glyph ')) return null;
      const [x, y, w, h] = answer.slice(6).split(' ').map(Number);
      return { x, y, w, h };
    },
    // How many times the rectangle's pixels changed in `ms`: the frames seen there.
    async frames(r, ms) {
      return Number((await ask(`frames ${rect(r)} ${ms}`)).split(' ')[1]);
    },
    key: (key, modifier = '') => ask(`key ${key} ${modifier}`.trim()),
    pointer: (x, y) => ask(`pointer ${x} ${y}`),
    // The moment of the click (ns).
    click: async (x, y) => BigInt((await ask(`click ${x} ${y}`)).slice(3)),
    // Clicks, then waits as until() does: { clicked, at } (ns; at null when not seen).
    async clickUntil(x, y, colour, tolerance, min, max, r, timeoutMs = 60000) {
      const answer = (await ask(`click-until ${x} ${y} ${colour} ${tolerance} ${min} ${max} ${rect(r)} ${timeoutMs}`)).split(' ');
      if (answer[0] === 'error') throw new Error(`paint probe: ${answer.join(' ')}`);
      return { clicked: BigInt(answer[1]), at: answer[0] === 'at' ? BigInt(answer[2]) : null };
    },
    // Milliseconds from each wheel click (at the pointer) to the first change in the rectangle.
    async wheel(direction, times, r, timeoutMs = 2000) {
      const answer = await ask(`wheel ${direction === 'up' ? 4 : 5} ${times} ${rect(r)} ${timeoutMs}`);
      if (!answer.startsWith('wheeled')) throw new Error(`paint probe: ${answer}`);
      return answer.split(' ').slice(1).map(Number);
    },
    // Wheel clicks at a steady rate for `ms`, and the frames seen in the rectangle meanwhile.
    async scroll(direction, perSecond, ms, r) {
      const answer = await ask(`scroll ${direction === 'up' ? 4 : 5} ${perSecond} ${ms} ${rect(r)}`);
      const [, frames, clicks] = answer.split(' ').map(Number);
      return { frames, clicks };
    },
    async close() {
      child.stdin.end();
      await exited;
    },
  };
  await probe.backdrop(backdropColour);
  return probe;
}
