import { httpFetch, isDesktopShell } from '../../bridge';

export interface DesktopFetchOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
}

/** What the caller needs of the answer, and to hear when the request has left. */
export interface DesktopFetchUse {
  /** Only the head is looked at: the answer settles as soon as it has arrived. */
  headOnly?: boolean;
  /** Called once when the request has been handed to a network client. */
  onSent?: () => void;
}

/**
 * Inside the desktop program, requests go through the host's HTTP client, which is
 * not bound by the page's cross-origin rules. Whatever fails there (scope refusal,
 * transport, a body that breaks off) is tried once more with the page's own fetch,
 * under the window's security policy and the webview's CORS rules. The page's own
 * fetch settles with the head, so a head-only use needs nothing more there.
 */
export async function desktopFetch(
  url: string,
  options: DesktopFetchOptions = {},
  { headOnly = false, onSent }: DesktopFetchUse = {},
): Promise<Response> {
  let sent = false;
  const once = () => {
    if (sent) return;
    sent = true;
    onSent?.();
  };
  if (isDesktopShell()) {
    try {
      return await httpFetch(url, options, { headOnly, onSent: once });
    } catch {
      // fall through to the page's own fetch
    }
  }
  once();
  return fetch(url, options);
}
