/*
 * The object the desktop program injects into the top frame of its own pages
 * before any page script runs. The native bridge script implements exactly this
 * shape; browser tests inject a fake with the same shape.
 *
 * window.__CALVEX_INTERNALS__ = {
 *   metadata: { windowLabel: string, webviewLabel: string },      // "main", "main"
 *
 *   invoke(cmd: string, args?: object): Promise<unknown>
 *     fetch('ipc://localhost/' + encodeURIComponent(cmd), {
 *       method: 'POST', body: JSON.stringify(args ?? {}),
 *       headers: { 'Content-Type': 'application/json' } })
 *     status 200 -> resolves with the parsed JSON body;
 *     any other status -> rejects with the parsed JSON body
 *     (a command's German error text arrives as a JSON string).
 *
 *   listen(event: string,
 *          handler: (e: { event: string, id: number, payload: unknown }) => void): Promise<number>
 *     registers the handler locally, then
 *     invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: <local handler id> })
 *     and resolves with the event id.
 *
 *   unlisten(event: string, eventId: number): Promise<void>
 *     invoke('plugin:event|unlisten', { event, eventId })
 *
 *   deliverEvent(message: { event: string, id: number, payload: unknown }): void
 *     called by the host (evaluated script) to hand an event to the matching handlers.
 * }
 *
 * Plugin commands the pages send through invoke (argument objects exactly so):
 *   plugin:window|minimize | toggle_maximize | close | start_dragging | is_maximized | title
 *       { label }                                   label = metadata.windowLabel
 *   plugin:dialog|open      { options: { directory?, multiple?, title?, defaultPath? } }
 *       -> string | string[] | null
 *   plugin:http|fetch       { clientConfig: { method, url, headers: [[name, value], ...],
 *                                             data: number[] | null } }  -> rid (number)
 *   plugin:http|fetch_send  { rid } -> { status, statusText, url, headers: [[name, value], ...], rid }
 *   plugin:http|fetch_read_body   { rid } -> { base64 }   (whole body; frees the rid)
 *   plugin:http|fetch_cancel      { rid }
 *   plugin:http|fetch_cancel_body { rid }
 */

export interface EventMessage<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface CalvexInternals {
  metadata: { windowLabel: string; webviewLabel: string };
  invoke(cmd: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (e: EventMessage) => void): Promise<number>;
  unlisten(event: string, eventId: number): Promise<void>;
  deliverEvent(message: EventMessage): void;
}

declare global {
  interface Window {
    __CALVEX_INTERNALS__?: CalvexInternals;
  }
}

// What a page in a plain browser shows when an action needs the host; the pages speak German.
export const NO_HOST_TEXT = 'Browser-Vorschau — diese Aktion ist nur in der Desktop-App verfügbar.';

/** The injected object; throws outside the desktop program. */
export function internals(): CalvexInternals {
  const found = typeof window === 'undefined' ? undefined : window.__CALVEX_INTERNALS__;
  if (!found) throw new Error(NO_HOST_TEXT);
  return found;
}

/** True when the page runs inside the desktop program rather than a plain browser. */
export function isDesktopShell(): boolean {
  return typeof window !== 'undefined' && window.__CALVEX_INTERNALS__ != null;
}
