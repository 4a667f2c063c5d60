import { DEFAULT_BRANDING, type Branding } from '../../shared';
import { normalizeInstanceUrl } from '../address';
import { desktopFetch, type DesktopFetchOptions } from './desktopFetch';
import { GatewayError, asGatewayError } from './GatewayError';
import { readInstanceUrl, readToken } from './storage';
import { withTimeout } from './timeout';

export const HEALTH_TIMEOUT_MS = 8000;
export const ACTION_TIMEOUT_MS = 12000;

const CLIENT_HEADERS = {
  Accept: 'application/json',
  'X-Calvex-Client': 'DESKTOP',
  'User-Agent': 'Calvex-Desktop/1.0',
};

export type GatewayAction = 'GET_BRANDING';

export interface GatewayRequest {
  client: 'DESKTOP';
  action: GatewayAction;
  token: string | null;
  payload: Record<string, never>;
}

function configuredInstance(): string {
  const stored = readInstanceUrl();
  if (!stored) throw new GatewayError('No instance URL configured.');
  return stored;
}

// The instance's time to answer counts from when the request has left the page.
function sendTimed(url: string, options: DesktopFetchOptions, timeoutMs: number, headOnly = false): Promise<Response> {
  let onSent = () => {};
  const sent = new Promise<void>((resolve) => (onSent = resolve));
  return withTimeout(desktopFetch(url, options, { headOnly, onSent }), timeoutMs, url, sent);
}

export function postJson(url: string, value: unknown, timeoutMs = ACTION_TIMEOUT_MS): Promise<Response> {
  const options = {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...CLIENT_HEADERS },
    body: JSON.stringify(value),
  };
  return sendTimed(url, options, timeoutMs);
}

async function sendAction(action: GatewayAction, instance: string): Promise<unknown> {
  const url = `${normalizeInstanceUrl(instance)}/api/gateway`;
  const request: GatewayRequest = { client: 'DESKTOP', action, token: readToken(), payload: {} };
  const response = await postJson(url, request);

  // The answer is parsed before its status is looked at: an error page that is not
  // JSON is reported as such.
  const text = await response.text();
  let answer: unknown;
  if (text === '') {
    answer = {};
  } else {
    try {
      answer = JSON.parse(text);
    } catch {
      throw new GatewayError('Invalid JSON response from gateway.', {
        status: response.status,
        body: text,
      });
    }
  }

  if (response.status < 200 || response.status > 299) {
    throw new GatewayError(`HTTP Fehler: ${response.status} - ${response.statusText}`, {
      kind: 'http',
      status: response.status,
      statusText: response.statusText,
      body: answer,
    });
  }

  // A JSON null answer fails here as a TypeError and is reported as a network error.
  const fields = answer as { success?: unknown; error?: unknown; data?: unknown };
  if (fields.success === false) {
    throw new GatewayError(fields.error != null ? String(fields.error) : 'Gateway action failed.', {
      kind: 'api',
      status: response.status,
      statusText: response.statusText,
      body: answer,
    });
  }
  return fields.data != null ? fields.data : answer;
}

export async function callGateway(action: GatewayAction): Promise<unknown> {
  const instance = configuredInstance();
  try {
    return await sendAction(action, instance);
  } catch (failure) {
    throw asGatewayError(failure);
  }
}

export function getBranding(): Promise<unknown> {
  return callGateway('GET_BRANDING');
}

export async function checkHealth(instance: string, timeoutMs = HEALTH_TIMEOUT_MS): Promise<void> {
  const url = `${normalizeInstanceUrl(instance)}/api/health`;
  let response: Response;
  try {
    response = await sendTimed(url, { method: 'GET', headers: CLIENT_HEADERS }, timeoutMs, true);
  } catch (failure) {
    throw asGatewayError(failure);
  }
  // Any 2xx means healthy; the body is never read.
  if (response.status < 200 || response.status > 299) {
    throw new GatewayError(`Instanz nicht erreichbar (HTTP ${response.status}).`, {
      kind: 'http',
      status: response.status,
      statusText: response.statusText,
    });
  }
}

/** Checks the stored instance; a failing branding request does not fail the check. */
export async function verifyInstance(): Promise<Branding> {
  const instance = configuredInstance();
  await checkHealth(instance);
  try {
    return (await getBranding()) as Branding;
  } catch {
    return DEFAULT_BRANDING;
  }
}
