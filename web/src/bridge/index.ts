/*
 * The pages' only access to the desktop host. The shape of the injected object is
 * written down in ./internals.ts. Everything beyond the desktop-shell test is loaded
 * on first use, so a page in a plain browser never touches the bridge code.
 */
import type { FolderPickerOptions } from './dialog';
import type { UnlistenFn } from './core';
import type { EventMessage } from './internals';

import { isDesktopShell } from './internals';

export { NO_HOST_TEXT, isDesktopShell } from './internals';
export type { CalvexInternals, EventMessage } from './internals';
export type { UnlistenFn } from './core';
export type { FolderPickerOptions } from './dialog';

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

/**
 * Loads the HTTP client's code ahead of a request the user is about to cause, so
 * that the request goes out without first waiting for the module.
 */
export function preloadHttpClient(): void {
  if (isDesktopShell()) import('./http').catch(() => undefined);
}

/** fetch() through the host's HTTP client plugin. */
export async function httpFetch(input: string | URL, init?: RequestInit): Promise<Response> {
  return (await import('./http')).fetch(input, init);
}

export async function openFolderPicker(options?: FolderPickerOptions): Promise<string | null> {
  return (await import('./dialog')).openFolderPicker(options);
}
