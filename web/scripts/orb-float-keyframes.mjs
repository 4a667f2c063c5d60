// Writes the orbs' float (connect.css: login-orb-float) as frames held for a tenth of a
// second each (login-orb-float-held), for a page drawn without layers. The float is three moves of 3 s, each eased in and out; the orbs move a
// pixel a second or so, so a frame every 1/60 s repaints them for nothing while someone
// types. Frame k shows the float's exact place at k/10 s, held from 1/30 s before to
// 2/30 s after it: the orbs stand where they stood before at every tenth of a second,
// and they change place together with a step of the border (30 a second).
//
//   node web/scripts/orb-float-keyframes.mjs > web/src/app/connect/orbFloat.css
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const FLOAT_SECONDS = 9;
export const FRAMES_PER_SECOND = 10;
// Where a frame's hold begins, in frames before its moment: a border step.
const LEAD = 1 / 3;

// The float as it was written: keyframe offsets, translate (px) and scale, eased in and out between them.
export const STOPS = [
  { at: 0, x: 0, y: 0, scale: 1 },
  { at: 0.33, x: 8, y: -12, scale: 1.05 },
  { at: 0.66, x: -6, y: 6, scale: 0.95 },
  { at: 1, x: 0, y: 0, scale: 1 },
];

// cubic-bezier(0.42, 0, 0.58, 1): the progress at time fraction x, solved by bisection.
function easeInOut(x) {
  const bezier = (t, a, b) => 3 * a * t * (1 - t) ** 2 + 3 * b * t ** 2 * (1 - t) + t ** 3;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 60; i++) {
    const mid = (lo + hi) / 2;
    if (bezier(mid, 0.42, 0.58) < x) lo = mid;
    else hi = mid;
  }
  return bezier((lo + hi) / 2, 0, 1);
}

/** The float's translate and scale at a fraction of its iteration. */
export function floatAt(progress) {
  const i = STOPS.findIndex((stop, k) => progress < STOPS[k + 1]?.at);
  const from = STOPS[i === -1 ? STOPS.length - 2 : i];
  const to = STOPS[STOPS.indexOf(from) + 1];
  const p = easeInOut((progress - from.at) / (to.at - from.at));
  const mix = (key) => from[key] + (to[key] - from[key]) * p;
  return { x: mix('x'), y: mix('y'), scale: mix('scale') };
}

const number = (value, digits) => {
  const text = value.toFixed(digits).replace(/\.?0+$/, '');
  return text === '-0' ? '0' : text;
};
const transform = ({ x, y, scale }) => `translate(${number(x, 4)}px, ${number(y, 4)}px) scale(${number(scale, 6)})`;

/** The style sheet: a keyframe per held frame; the orbs step from one to the next. */
export function orbFloatCss() {
  const frames = FLOAT_SECONDS * FRAMES_PER_SECOND;
  const lines = [
    '/* Written by web/scripts/orb-float-keyframes.mjs; the orbs use it with steps(1, end)',
    '   where the page is drawn without layers (connect.css). */',
    '@keyframes login-orb-float-held {',
    `  0% { transform: ${transform(floatAt(0))}; }`,
  ];
  for (let k = 1; k <= frames; k++) {
    const offset = ((k - LEAD) / frames) * 100;
    lines.push(`  ${number(offset, 6)}% { transform: ${transform(floatAt((k % frames) / frames))}; }`);
  }
  lines.push(`  100% { transform: ${transform(floatAt(0))}; }`, '}', '');
  return lines.join('\n');
}

/** A style sheet of the connect view as the front end has it. */
export const sheetInSource = (name = 'orbFloat.css') =>
  readFileSync(new URL(`../src/app/connect/${name}`, import.meta.url), 'utf8');

if (process.argv[1] === fileURLToPath(import.meta.url)) process.stdout.write(orbFloatCss());
