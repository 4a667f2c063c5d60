import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PROGRESS_STEPS, UNINSTALL_STEPS, simulateProgress, type StopFlag } from '../../src/setup/progress';

interface Frame {
  at: number;
  text: string;
  percent?: number;
}

function record(steps: readonly string[], stop: StopFlag) {
  const frames: Frame[] = [];
  let ended = -1;
  const done = simulateProgress(steps, stop, (text, percent) => {
    frames.push({ at: Date.now(), text, percent });
  }).then(() => {
    ended = Date.now();
  });
  return { frames, done, endedAt: () => ended };
}

describe('simulateProgress', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
  });
  afterEach(() => vi.useRealTimers());

  it('walks the five install steps every 450 ms, then waits at 86 %', async () => {
    const stop = { stopped: false };
    const run = record(PROGRESS_STEPS.install, stop);
    await vi.advanceTimersByTimeAsync(3300);
    expect(run.frames.slice(0, 5)).toEqual([
      { at: 0, text: 'Prüfe Installationspfad…', percent: 12 },
      { at: 450, text: 'Kopiere Anwendungsdateien…', percent: 28 },
      { at: 900, text: 'Richte App-Umgebung ein…', percent: 48 },
      { at: 1350, text: 'Erstelle Verknüpfungen…', percent: 68 },
      { at: 1800, text: 'Registriere Desktop-App…', percent: 86 },
    ]);
    // From 2.25 s on the last text with "bitte warten" every 500 ms, percent left alone.
    expect(run.frames.slice(5)).toEqual([
      { at: 2250, text: 'Registriere Desktop-App… bitte warten…', percent: undefined },
      { at: 2750, text: 'Registriere Desktop-App… bitte warten…', percent: undefined },
      { at: 3250, text: 'Registriere Desktop-App… bitte warten…', percent: undefined },
    ]);
    stop.stopped = true;
    await vi.advanceTimersByTimeAsync(500);
    await run.done;
    expect(run.endedAt()).toBe(3750);
  });

  it('ends no earlier than the first wait even when stopped at once', async () => {
    const stop = { stopped: false };
    const run = record(PROGRESS_STEPS.repair, stop);
    stop.stopped = true;
    await vi.advanceTimersByTimeAsync(1000);
    await run.done;
    expect(run.frames).toEqual([{ at: 0, text: 'Prüfe Installation…', percent: 12 }]);
    expect(run.endedAt()).toBe(450);
  });

  it('runs the four uninstall steps up to 68 %', async () => {
    const stop = { stopped: false };
    const run = record(UNINSTALL_STEPS, stop);
    await vi.advanceTimersByTimeAsync(1900);
    stop.stopped = true;
    await vi.advanceTimersByTimeAsync(1000);
    expect(run.frames.map((f) => f.percent)).toEqual([12, 28, 48, 68, undefined]);
    expect(run.frames.at(-1)?.text).toBe('Entferne Programmordner… bitte warten…');
  });

  it('gives steps beyond the fifth 90 %, and an empty list "Arbeite…"', async () => {
    const stop = { stopped: false };
    const long = record(['a', 'b', 'c', 'd', 'e', 'f', 'g'], stop);
    await vi.advanceTimersByTimeAsync(3000);
    expect(long.frames.slice(0, 7).map((f) => f.percent)).toEqual([12, 28, 48, 68, 86, 90, 90]);

    const emptyStop = { stopped: false };
    const empty = record([], emptyStop);
    expect(empty.frames).toEqual([{ at: 3000, text: 'Arbeite… bitte warten…', percent: undefined }]);
    stop.stopped = true;
    emptyStop.stopped = true;
    await vi.advanceTimersByTimeAsync(500);
    await Promise.all([long.done, empty.done]);
  });
});
