// @vitest-environment node
import { describe, expect, it } from 'vitest';
// @ts-expect-error: a plain script of the repository, without types
import { floatAt, orbFloatCss, sheetInSource, STOPS } from '../../scripts/orb-float-keyframes.mjs';

const sheet: string = sheetInSource();


// The frames in the sheet: offset (fraction) and the transform's numbers.
const frames = [...sheet.matchAll(/([\d.]+)% \{ transform: translate\((-?[\d.]+)px, (-?[\d.]+)px\) scale\(([\d.]+)\); \}/g)].map(
  ([, offset, x, y, scale]) => ({ offset: Number(offset) / 100, x: Number(x), y: Number(y), scale: Number(scale) }),
);
// The frame the orbs show at a fraction of the float: the last one at or before it (steps(1, end)).
const shownAt = (progress: number) => frames.filter((f) => f.offset <= progress).at(-1)!;

describe('the orbs’ float in tenths of a second', () => {
  it('is the sheet the script writes', () => {
    expect(sheet).toBe(orbFloatCss());
    expect(frames).toHaveLength(92);
    // Every change of place falls on a step of the border: a multiple of 1/30 s.
    for (const { offset } of frames) expect(Math.abs(offset * 270 - Math.round(offset * 270))).toBeLessThan(0.01);
  });

  it('shows the eased float’s exact place at every tenth of a second, from a border step before to one after it', () => {
    for (let tenth = 0; tenth < 90; tenth++) {
      const exact = floatAt(tenth / 90);
      for (const aside of [-0.033, 0, 0.066]) {
        const shown = shownAt(Math.max(0, (tenth + aside * 10) / 90) % 1);
        expect(shown.x, `${tenth / 10} s`).toBeCloseTo(exact.x, 3);
        expect(shown.y).toBeCloseTo(exact.y, 3);
        expect(shown.scale).toBeCloseTo(exact.scale, 5);
      }
    }
  });

  it('holds the places of the float the style sheet gives', () => {
    const smooth = /@keyframes login-orb-float \{([^}]*\}[^}]*\}[^}]*\})/.exec(sheetInSource('connect.css'))?.[1] ?? '';
    const written = [...smooth.matchAll(/([\d%, ]+)\{ transform: translate\((-?\d+)(?:px)?, (-?\d+)(?:px)?\) scale\(([\d.]+)\); \}/g)].flatMap(
      ([, offsets, x, y, scale]) =>
        offsets.split(',').map((o) => ({ at: Number.parseFloat(o) / 100, x: Number(x), y: Number(y), scale: Number(scale) })),
    );
    const byOffset = (a: { at: number }, b: { at: number }) => a.at - b.at;
    expect(written.sort(byOffset)).toEqual([...STOPS].sort(byOffset));
  });

  it('keeps the float’s stops and its ease', () => {
    expect(floatAt(0)).toMatchObject({ scale: 1 });
    expect(floatAt(0.33)).toEqual({ x: 8, y: -12, scale: 1.05 });
    expect(floatAt(0.66)).toEqual({ x: -6, y: 6, scale: 0.95 });
    // Halfway between two stops an ease in and out is halfway; a quarter in it lags behind.
    expect(floatAt(0.165).x).toBeCloseTo(4, 6);
    expect(floatAt(0.0825).x).toBeLessThan(2);
  });
});
