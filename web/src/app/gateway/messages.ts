import { GatewayError } from './GatewayError';

const FORBIDDEN_TEXT = 'Zugriff verweigert (403). Bitte prüfe die Instanz-URL und Gateway-Freigaben.';

function bodyErrorText(body: unknown): string | null {
  if (typeof body !== 'object' || body === null) return null;
  const error = (body as { error?: unknown }).error;
  return typeof error === 'string' && error !== '' ? error : null;
}

function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

/** The most specific text of a failure. */
export function gatewayErrorText(failure: unknown, fallback: string): string {
  if (failure instanceof GatewayError) {
    return bodyErrorText(failure.body) ?? (failure.message || fallback);
  }
  if (failure instanceof Error && failure.message) return failure.message;
  return fallback;
}

/** The German text the connect form shows for a failed verification. */
export function connectErrorMessage(failure: unknown): string {
  if (!(failure instanceof GatewayError)) return `Netzwerkfehler: ${failureText(failure)}`;

  if (failure.status === 403) return bodyErrorText(failure.body) ?? FORBIDDEN_TEXT;
  if (failure.kind === 'network') {
    return failure.message.startsWith('Netzwerkfehler:')
      ? failure.message
      : `Netzwerkfehler: ${failure.message}`;
  }
  if (failure.kind === 'http' && failure.status != null) {
    const text = `HTTP Fehler: ${failure.status} - ${failure.statusText ?? ''}`.trim();
    const detail = bodyErrorText(failure.body);
    return detail ? `${text} — ${detail}` : text;
  }
  return gatewayErrorText(failure, failure.message || 'Anmeldung fehlgeschlagen.');
}
