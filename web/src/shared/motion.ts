/*
 * Every frame of a running animation costs a composite of the window; with software
 * rendering an endless one keeps the web process busy most of the time. So the
 * endless decorations play for a while when a view that carries them shows (wakeMotion)
 * and while someone uses the page, and come to rest after a quiet spell
 * (data-motion="rest" on the root: the style sheets pause them); while the page is
 * hidden every animation pauses (data-motion="hidden"). A page nobody touches costs
 * nothing after its first seconds.
 */
export const REST_AFTER_MS = 10_000;

const ACTIVITY_EVENTS = ['pointermove', 'pointerdown', 'keydown', 'wheel', 'focusin'] as const;
const WAKE_EVENT = 'calvex-motion-wake';

/** Lets the decorations play as after input: a view calls it when it shows them. */
export function wakeMotion(doc: Document = document): void {
  doc.dispatchEvent(new Event(WAKE_EVENT));
}

type MotionState = 'hidden' | 'rest' | null;

/** Keeps the root's data-motion in step with visibility and input; returns the stop. */
export function watchMotion(doc: Document = document, restAfterMs = REST_AFTER_MS): () => void {
  const root = doc.documentElement;
  const view = doc.defaultView ?? window;
  let lastActivity = -Infinity; // nobody has touched the page yet
  let timer: ReturnType<typeof setTimeout> | null = null;

  const show = (state: MotionState) => {
    if (state === null) delete root.dataset.motion;
    else if (root.dataset.motion !== state) root.dataset.motion = state;
  };

  const update = () => {
    timer = null;
    if (doc.visibilityState === 'hidden') return show('hidden');
    const quietFor = Date.now() - lastActivity;
    if (quietFor >= restAfterMs) return show('rest');
    show(null);
    timer = setTimeout(update, restAfterMs - quietFor);
  };

  // Pointer moves come in bursts: note the time, and touch the root only when resting.
  const onActivity = () => {
    lastActivity = Date.now();
    if (timer === null) update();
  };
  const onVisibility = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    lastActivity = Date.now();
    update();
  };

  for (const name of ACTIVITY_EVENTS) view.addEventListener(name, onActivity, { passive: true, capture: true });
  doc.addEventListener(WAKE_EVENT, onActivity);
  doc.addEventListener('visibilitychange', onVisibility);
  update();

  return () => {
    for (const name of ACTIVITY_EVENTS) view.removeEventListener(name, onActivity, { capture: true });
    doc.removeEventListener(WAKE_EVENT, onActivity);
    doc.removeEventListener('visibilitychange', onVisibility);
    if (timer !== null) clearTimeout(timer);
    show(null);
  };
}
