import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  GatewayError,
  callGateway,
  checkHealth,
  connectErrorMessage,
  gatewayErrorText,
  getBranding,
  verifyInstance,
} from '../../src/app/gateway';
import { DEFAULT_BRANDING } from '../../src/shared';
import { installFakeHost, removeFakeHost } from './support/fakeInternals';

// Stands in for the ERP instance: each test queues the answers it wants.
type Answer = Response | Error | 'hang';
let answers: Answer[];
let fetchMock: ReturnType<typeof vi.fn>;

const json = (value: unknown, status = 200, statusText = 'OK') =>
  new Response(JSON.stringify(value), { status, statusText, headers: { 'Content-Type': 'application/json' } });
const text = (body: string, status: number, statusText = '') => new Response(body, { status, statusText });

beforeEach(() => {
  localStorage.clear();
  answers = [];
  fetchMock = vi.fn(() => {
    const next = answers.shift();
    if (next === undefined) throw new Error('unexpected request');
    if (next === 'hang') return new Promise<Response>(() => undefined);
    return next instanceof Error ? Promise.reject(next) : Promise.resolve(next);
  });
  vi.stubGlobal('fetch', fetchMock);
});

afterEach(() => {
  removeFakeHost();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function failureOf(promise: Promise<unknown>): Promise<GatewayError> {
  const failure = await promise.then(
    () => {
      throw new Error('expected a failure');
    },
    (e: unknown) => e,
  );
  expect(failure).toBeInstanceOf(GatewayError);
  return failure as GatewayError;
}

describe('checkHealth', () => {
  it('sends a GET with the client identification to the normalised origin', async () => {
    answers.push(new Response(null, { status: 204 }));
    await checkHealth('localhost:3000/api/gateway');
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('http://127.0.0.1:3000/api/health');
    expect(init.method).toBe('GET');
    expect(init.headers).toEqual({
      Accept: 'application/json',
      'X-Calvex-Client': 'DESKTOP',
      'User-Agent': 'Calvex-Desktop/1.0',
    });
  });

  it.each([
    [404, 'Not Found', 'Instanz nicht erreichbar (HTTP 404).', 'HTTP Fehler: 404 - Not Found'],
    [500, '', 'Instanz nicht erreichbar (HTTP 500).', 'HTTP Fehler: 500 -'],
    [403, 'Forbidden', 'Instanz nicht erreichbar (HTTP 403).', 'Zugriff verweigert (403). Bitte prüfe die Instanz-URL und Gateway-Freigaben.'],
  ])('status %i fails as an http error', async (status, statusText, message, shown) => {
    answers.push(text('{"error":"never read"}', status, statusText));
    const failure = await failureOf(checkHealth('https://erp.example.com'));
    expect(failure).toMatchObject({ name: 'GatewayError', kind: 'http', status, statusText, message });
    expect(failure.body).toBeUndefined();
    expect(connectErrorMessage(failure)).toBe(shown);
  });

  it('reports a transport failure as a network error', async () => {
    const cause = new TypeError('Failed to fetch');
    answers.push(cause);
    const failure = await failureOf(checkHealth('https://erp.example.com'));
    expect(failure).toMatchObject({ kind: 'network', message: 'Netzwerkfehler: Failed to fetch', body: cause });
    expect(failure.status).toBeUndefined();
    expect(connectErrorMessage(failure)).toBe('Netzwerkfehler: Failed to fetch');
  });

  it('times out after 8 s', async () => {
    vi.useFakeTimers();
    answers.push('hang');
    const outcome = checkHealth('https://erp.example.com').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(7999);
    expect(vi.getTimerCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    const failure = (await outcome) as GatewayError;
    expect(failure).toMatchObject({
      kind: 'network',
      message: 'Zeitüberschreitung: Instanz antwortet nicht (8s). https://erp.example.com/api/health',
    });
    expect(failure.status).toBeUndefined();
    expect(connectErrorMessage(failure)).toBe(
      'Netzwerkfehler: Zeitüberschreitung: Instanz antwortet nicht (8s). https://erp.example.com/api/health',
    );
  });

  it('counts its 8 s from when the request has left the page', async () => {
    vi.useFakeTimers();
    // The page's own work before the request leaves (here: a host that takes 20 s to
    // take the request) is no part of the instance's time.
    let take: (rid: number) => void = () => undefined;
    installFakeHost({
      'plugin:http|fetch': () => new Promise<number>((resolve) => (take = resolve)),
      'plugin:http|fetch_send': () => new Promise(() => undefined),
    });
    const outcome = checkHealth('https://erp.example.com').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(20000);
    expect(vi.getTimerCount()).toBe(0);
    take(7);
    await vi.advanceTimersByTimeAsync(7999);
    expect(vi.getTimerCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toMatchObject({
      kind: 'network',
      message: 'Zeitüberschreitung: Instanz antwortet nicht (8s). https://erp.example.com/api/health',
    });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('stops its timer when the answer comes first', async () => {
    vi.useFakeTimers();
    answers.push(text('', 200));
    await checkHealth('https://erp.example.com');
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('callGateway', () => {
  beforeEach(() => localStorage.setItem('instanceUrl', 'localhost:3000'));

  it('fails before any request when no instance is stored', async () => {
    localStorage.removeItem('instanceUrl');
    const failure = await failureOf(callGateway('GET_BRANDING'));
    expect(failure.message).toBe('No instance URL configured.');
    expect(failure.kind).toBeUndefined();
    expect(fetchMock).not.toHaveBeenCalled();
    expect(connectErrorMessage(failure)).toBe('No instance URL configured.');
  });

  it.each([
    ['absent', null, null],
    ['empty', '', null],
    ['stored', 'tok-1', 'tok-1'],
  ])('posts the request with the token %s', async (_case, stored, sent) => {
    if (stored !== null) localStorage.setItem('desktopToken', stored);
    answers.push(json({ success: true, data: { name: 'Acme' } }));
    await getBranding();
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('http://127.0.0.1:3000/api/gateway');
    expect(init.method).toBe('POST');
    expect(init.headers).toMatchObject({
      'Content-Type': 'application/json',
      Accept: 'application/json',
      'X-Calvex-Client': 'DESKTOP',
      'User-Agent': 'Calvex-Desktop/1.0',
    });
    expect(init.body).toBe(JSON.stringify({ client: 'DESKTOP', action: 'GET_BRANDING', token: sent, payload: {} }));
  });

  it.each([
    ['data', json({ success: true, data: { name: 'Acme', logoUrl: null } }), { name: 'Acme', logoUrl: null }],
    ['whole answer when data is null', json({ success: true, data: null, name: 'X' }), { success: true, data: null, name: 'X' }],
    ['whole answer without data', json({ name: 'Y' }), { name: 'Y' }],
    ['empty object for an empty body', text('', 200), {}],
  ])('returns the %s', async (_case, answer, result) => {
    answers.push(answer);
    await expect(callGateway('GET_BRANDING')).resolves.toEqual(result);
  });

  it.each([
    [
      'a non-JSON error page, before the status is looked at',
      text('<html>Bad Gateway</html>', 502, 'Bad Gateway'),
      { message: 'Invalid JSON response from gateway.', status: 502, body: '<html>Bad Gateway</html>', kind: undefined },
      'Invalid JSON response from gateway.',
    ],
    [
      'a failing status',
      json({ error: 'Wartung' }, 500, 'Internal Server Error'),
      { message: 'HTTP Fehler: 500 - Internal Server Error', status: 500, kind: 'http', body: { error: 'Wartung' } },
      'HTTP Fehler: 500 - Internal Server Error — Wartung',
    ],
    [
      'a 403 with an error text',
      json({ error: 'Gateway für dieses Gerät gesperrt.' }, 403, 'Forbidden'),
      { status: 403, kind: 'http' },
      'Gateway für dieses Gerät gesperrt.',
    ],
    [
      'a 403 with an empty error text',
      json({ error: '' }, 403, 'Forbidden'),
      { status: 403, kind: 'http' },
      'Zugriff verweigert (403). Bitte prüfe die Instanz-URL und Gateway-Freigaben.',
    ],
    [
      'success false with an error',
      json({ success: false, error: 'Token abgelaufen' }),
      { message: 'Token abgelaufen', status: 200, statusText: 'OK', kind: 'api' },
      'Token abgelaufen',
    ],
    [
      'success false without an error',
      json({ success: false, error: null }),
      { message: 'Gateway action failed.', kind: 'api' },
      'Gateway action failed.',
    ],
    [
      'a JSON null answer',
      json(null),
      { kind: 'network', status: undefined },
      undefined,
    ],
  ])('fails on %s', async (_case, answer, fields, shown) => {
    answers.push(answer);
    const failure = await failureOf(callGateway('GET_BRANDING'));
    expect(failure).toMatchObject(fields);
    if (fields.kind === 'network') expect(failure.message).toMatch(/^Netzwerkfehler: /);
    if (shown !== undefined) expect(connectErrorMessage(failure)).toBe(shown);
  });

  it('times out after 12 s and drops the late answer', async () => {
    vi.useFakeTimers();
    let answerLate: (r: Response) => void = () => undefined;
    fetchMock.mockImplementationOnce(() => new Promise<Response>((resolve) => (answerLate = resolve)));
    const outcome = callGateway('GET_BRANDING').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(11999);
    expect(vi.getTimerCount()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    answerLate(json({ success: true }));
    const failure = (await outcome) as GatewayError;
    expect(failure).toBeInstanceOf(GatewayError);
    expect(failure).toMatchObject({
      kind: 'network',
      message: 'Zeitüberschreitung: Instanz antwortet nicht (12s). http://127.0.0.1:3000/api/gateway',
    });
  });
});

describe('verifyInstance', () => {
  it('fails without a stored instance and sends nothing', async () => {
    const failure = await failureOf(verifyInstance());
    expect(failure.message).toBe('No instance URL configured.');
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('returns the branding of a healthy instance', async () => {
    localStorage.setItem('instanceUrl', 'https://acme.example.com');
    answers.push(text('ok', 200), json({ success: true, data: { name: 'Acme AG', logoUrl: null } }));
    await expect(verifyInstance()).resolves.toEqual({ name: 'Acme AG', logoUrl: null });
    expect(fetchMock.mock.calls.map((call) => call[0])).toEqual([
      'https://acme.example.com/api/health',
      'https://acme.example.com/api/gateway',
    ]);
  });

  it('still verifies when the branding request fails', async () => {
    localStorage.setItem('instanceUrl', 'https://acme.example.com');
    answers.push(text('ok', 200), json({ error: 'kaputt' }, 500, 'Internal Server Error'));
    await expect(verifyInstance()).resolves.toEqual(DEFAULT_BRANDING);
  });

  it('fails with the health failure and asks for no branding', async () => {
    localStorage.setItem('instanceUrl', 'https://acme.example.com');
    answers.push(text('', 503, 'Service Unavailable'));
    const failure = await failureOf(verifyInstance());
    expect(failure.message).toBe('Instanz nicht erreichbar (HTTP 503).');
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });
});

describe('connectErrorMessage and gatewayErrorText', () => {
  it.each([
    ['a plain error', new Error('boom'), 'Netzwerkfehler: boom'],
    ['a text', 'offline', 'Netzwerkfehler: offline'],
    ['a network error that already says so', new GatewayError('Netzwerkfehler: weg', { kind: 'network' }), 'Netzwerkfehler: weg'],
    ['a network error without the prefix', new GatewayError('Zeitüberschreitung', { kind: 'network' }), 'Netzwerkfehler: Zeitüberschreitung'],
    ['an http error without status', new GatewayError('HTTP kaputt', { kind: 'http' }), 'HTTP kaputt'],
    ['an http error without status text', new GatewayError('x', { kind: 'http', status: 502 }), 'HTTP Fehler: 502 -'],
    ['an error with a body error', new GatewayError('Gateway action failed.', { kind: 'api', body: { error: 'Genauer' } }), 'Genauer'],
    ['an error with an empty message', new GatewayError('', { kind: 'api' }), 'Anmeldung fehlgeschlagen.'],
  ])('connectErrorMessage of %s', (_case, failure, shown) => {
    expect(connectErrorMessage(failure)).toBe(shown);
  });

  it.each([
    [new GatewayError('m', { body: { error: 'aus dem Body' } }), 'aus dem Body'],
    [new GatewayError('m', { body: { error: '' } }), 'm'],
    [new GatewayError('', { body: 'text' }), 'fallback'],
    [new Error('plain'), 'plain'],
    [new Error(''), 'fallback'],
    ['text', 'fallback'],
  ])('gatewayErrorText %#', (failure, shown) => {
    expect(gatewayErrorText(failure, 'fallback')).toBe(shown);
  });
});
