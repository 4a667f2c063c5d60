import { invoke } from './core';

interface FetchSendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

/** What a caller wants of the answer, and to hear when the request has left the page. */
export interface HostFetchOptions {
  /**
   * Resolve with the head alone: the body is never read and the host lets it go, so
   * an answer whose body is slow or never ends settles as soon as its head is there.
   */
  headOnly?: boolean;
  /** Called once the host has taken the request and started it. */
  onSent?: () => void;
}

// Statuses whose responses never carry a body; the Response constructor refuses one.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

async function requestBytes(body: BodyInit | null | undefined): Promise<number[] | null> {
  if (body == null) return null;
  if (typeof body === 'string') return Array.from(new TextEncoder().encode(body));
  // Let the platform encode whatever other body type it was given (form data, blobs, ...).
  const buffer = await new Request('http://localhost/', { method: 'POST', body }).arrayBuffer();
  return Array.from(new Uint8Array(buffer));
}

function decodeBase64(base64: string): Uint8Array {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/**
 * fetch() through the host's native HTTP client, which is not bound by the page's
 * cross-origin rules but by the client's own URL scope. Resolves with a standard
 * Response; rejects when the client refuses the address or the transport fails.
 * The whole body is read before it resolves, so that a body that breaks off after
 * its head fails the request (and the caller can send it another way); with
 * `headOnly` it resolves with the head and a Response without a body instead.
 * Abort signals are not supported.
 */
export async function fetch(
  input: string | URL,
  init: RequestInit = {},
  { headOnly = false, onSent }: HostFetchOptions = {},
): Promise<Response> {
  const url = String(input);
  const method = (init.method ?? 'GET').toUpperCase();
  const headers = [...new Headers(init.headers).entries()];
  const data = await requestBytes(init.body);

  const rid = await invoke<number>('plugin:http|fetch', {
    clientConfig: { method, url, headers, data },
  });
  onSent?.();
  const answer = await invoke<FetchSendAnswer>('plugin:http|fetch_send', { rid });

  let body: Uint8Array | null = null;
  if (headOnly) {
    // Nobody reads it: the host stops its transfer and frees the id.
    invoke('plugin:http|fetch_cancel_body', { rid: answer.rid }).catch(() => undefined);
  } else {
    const { base64 } = await invoke<{ base64: string }>('plugin:http|fetch_read_body', { rid: answer.rid });
    if (!NULL_BODY_STATUSES.has(answer.status)) body = decodeBase64(base64);
  }
  const response = new Response(body as BodyInit | null, {
    status: answer.status,
    statusText: answer.statusText,
    headers: answer.headers,
  });
  Object.defineProperty(response, 'url', { value: answer.url });
  return response;
}
