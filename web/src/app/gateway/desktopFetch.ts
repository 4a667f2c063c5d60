import { httpFetch, isDesktopShell, preloadHttpClient } from '../../bridge';

export interface DesktopFetchOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
}

/**
 * Inside the desktop program, requests go through the host's HTTP client, which is
 * not bound by the page's cross-origin rules. Whatever fails there (scope refusal,
 * transport) is tried once more with the page's own fetch, under the window's
 * security policy and the webview's CORS rules.
 */
export async function desktopFetch(url: string, options: DesktopFetchOptions = {}): Promise<Response> {
  if (isDesktopShell()) {
    try {
      return await httpFetch(url, options);
    } catch {
      // fall through to the page's own fetch
    }
  }
  return fetch(url, options);
}

/** Readies the host's HTTP client for a request that is about to be sent. */
export function prepareDesktopFetch(): void {
  preloadHttpClient();
}
