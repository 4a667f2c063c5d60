import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { wakeMotion, watchMotion } from '../../src/shared/motion';

let visibility: DocumentVisibilityState = 'visible';
let stop: () => void = () => undefined;

beforeEach(() => {
  vi.useFakeTimers();
  visibility = 'visible';
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
});
afterEach(() => {
  stop();
  vi.useRealTimers();
});

const motion = () => document.documentElement.dataset.motion ?? 'playing';
const setVisibility = (state: DocumentVisibilityState) => {
  visibility = state;
  document.dispatchEvent(new Event('visibilitychange'));
};

describe('watchMotion', () => {
  it('starts at rest, plays on input and rests again after a quiet spell', () => {
    stop = watchMotion(document, 1000);
    expect(motion()).toBe('rest');
    vi.advanceTimersByTime(5000);
    expect(motion()).toBe('rest');
    window.dispatchEvent(new Event('pointermove'));
    expect(motion()).toBe('playing');
    vi.advanceTimersByTime(600);
    window.dispatchEvent(new Event('pointermove'));
    vi.advanceTimersByTime(600);
    expect(motion()).toBe('playing');
    vi.advanceTimersByTime(400);
    expect(motion()).toBe('rest');

    for (const name of ['pointermove', 'pointerdown', 'keydown', 'wheel', 'focusin']) {
      window.dispatchEvent(new Event(name));
      expect(motion(), name).toBe('playing');
      vi.advanceTimersByTime(1000);
      expect(motion(), name).toBe('rest');
    }
  });

  it('plays for the quiet spell after a view wakes it, and rests after it as after input', () => {
    stop = watchMotion(document, 1000);
    wakeMotion();
    expect(motion()).toBe('playing');
    vi.advanceTimersByTime(999);
    expect(motion()).toBe('playing');
    vi.advanceTimersByTime(1);
    expect(motion()).toBe('rest');
    // Input within the spell extends it; a wake while hidden does not show anything.
    wakeMotion();
    vi.advanceTimersByTime(600);
    window.dispatchEvent(new Event('keydown'));
    vi.advanceTimersByTime(600);
    expect(motion()).toBe('playing');
    setVisibility('hidden');
    wakeMotion();
    expect(motion()).toBe('hidden');
  });

  it('stops everything while the page is hidden and plays again when shown', () => {
    stop = watchMotion(document, 1000);
    setVisibility('hidden');
    expect(motion()).toBe('hidden');
    window.dispatchEvent(new Event('pointermove'));
    vi.advanceTimersByTime(5000);
    expect(motion()).toBe('hidden');
    setVisibility('visible');
    expect(motion()).toBe('playing');
    vi.advanceTimersByTime(1000);
    expect(motion()).toBe('rest');
  });

  it('starts hidden in a hidden page and leaves the root as it was when stopped', () => {
    visibility = 'hidden';
    const end = watchMotion(document, 1000);
    expect(motion()).toBe('hidden');
    end();
    expect(motion()).toBe('playing');
    window.dispatchEvent(new Event('pointermove'));
    wakeMotion();
    setVisibility('hidden');
    expect(motion()).toBe('playing');
    expect(vi.getTimerCount()).toBe(0);
  });
});
