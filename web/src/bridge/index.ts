/*
 * The pages' only access to the desktop host. The shape of the injected object is
 * written down in ./internals.ts. Everything beyond the desktop-shell test and the
 * HTTP client is loaded on first use, so a page in a plain browser runs no bridge code.
 * The HTTP client comes with the page: the connect form's first request must leave in
 * the click's own task, not after a module load that a busy machine can stretch.
 */
import type { FolderPickerOptions } from './dialog';
import type { UnlistenFn } from './core';
import type { EventMessage } from './internals';

import { fetch as hostFetch, type HostFetchOptions } from './http';

export { NO_HOST_TEXT, isDesktopShell } from './internals';
export type { CalvexInternals, EventMessage } from './internals';
export type { UnlistenFn } from './core';
export type { FolderPickerOptions } from './dialog';
export type { HostFetchOptions } from './http';

const core = () => import('./core');

export async function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  return (await core()).invoke<T>(cmd, args);
}

export async function listen<T = unknown>(
  event: string,
  handler: (message: EventMessage<T>) => void,
): Promise<UnlistenFn> {
  return (await core()).listen<T>(event, handler);
}

/** The window operations of the calling page's own window. */
export const appWindow = {
  minimize: async () => (await import('./window')).minimize(),
  toggleMaximize: async () => (await import('./window')).toggleMaximize(),
  close: async () => (await import('./window')).close(),
  startDragging: async () => (await import('./window')).startDragging(),
  isMaximized: async () => (await import('./window')).isMaximized(),
};

/** fetch() through the host's HTTP client plugin. */
export function httpFetch(input: string | URL, init?: RequestInit, options?: HostFetchOptions): Promise<Response> {
  return hostFetch(input, init, options);
}

export async function openFolderPicker(options?: FolderPickerOptions): Promise<string | null> {
  return (await import('./dialog')).openFolderPicker(options);
}
