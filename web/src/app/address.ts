// Turns whatever the user typed as an instance address into the instance's origin.

const GATEWAY_SUFFIXES = ['/api/desktop-gateway', '/api/gateway'];

// localhost, 127.0.0.1 or [::1], optionally with a port and a path; or a text that
// starts like a loopback host with a port. These get plain http when no scheme is given.
const LOOPBACK_FORM = /^(localhost|127\.0\.0\.1|\[::1\])(:\d+)?(\/.*)?$/is;
const LOOPBACK_WITH_PORT = /^(localhost|127\.0\.0\.1):\d/i;

const LOCAL_HOST_NAMES = new Set(['0.0.0.0', '[::]', '::', 'localhost', '[::1]', '::1']);

function trimTrailingSlashes(text: string): string {
  return text.replace(/\/+$/, '');
}

export function stripGatewaySuffix(input: string): string {
  let text = trimTrailingSlashes(input.trim());
  for (const suffix of GATEWAY_SUFFIXES) {
    if (text.toLowerCase().endsWith(suffix)) {
      text = trimTrailingSlashes(text.slice(0, text.length - suffix.length));
    }
  }
  return text;
}

function isLoopbackForm(text: string): boolean {
  return LOOPBACK_FORM.test(text) || LOOPBACK_WITH_PORT.test(text);
}

// Best effort for texts the URL parser refuses: still point a wildcard or
// localhost host right after the first "://" at the loopback address.
function replaceHostAfterScheme(text: string, host: RegExp): string {
  const at = text.indexOf('://');
  if (at === -1) return text;
  const start = at + 3;
  const match = host.exec(text.slice(start));
  if (!match) return text;
  return text.slice(0, start) + '127.0.0.1' + text.slice(start + match[0].length);
}

function repairUnparsable(text: string): string {
  let repaired = replaceHostAfterScheme(text, /^0\.0\.0\.0(?=[:/]|$)/);
  repaired = replaceHostAfterScheme(repaired, /^localhost(?=[:/]|$)/i);
  return trimTrailingSlashes(repaired);
}

export function normalizeInstanceUrl(input: string): string {
  let text = stripGatewaySuffix(input.trim());
  if (text === '') return '';
  if (!/^https?:\/\//i.test(text)) {
    text = (isLoopbackForm(text) ? 'http://' : 'https://') + text;
  }
  text = stripGatewaySuffix(text);

  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return repairUnparsable(text);
  }
  if (LOCAL_HOST_NAMES.has(url.hostname)) url.hostname = '127.0.0.1';
  return url.origin;
}

/** What the title bar and the status bar show for an origin. */
export function hostLabel(origin: string): string {
  try {
    const url = new URL(origin);
    return url.port ? `${url.hostname}:${url.port}` : url.hostname;
  } catch {
    return origin.replace(/^https?:\/\//, '');
  }
}
