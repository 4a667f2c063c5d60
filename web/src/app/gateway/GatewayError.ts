export type GatewayErrorKind = 'network' | 'http' | 'api';

export interface GatewayErrorDetails {
  status?: number;
  statusText?: string;
  body?: unknown;
  kind?: GatewayErrorKind;
}

/** Every failure of a request to the instance. */
export class GatewayError extends Error {
  readonly status?: number;
  readonly statusText?: string;
  readonly body?: unknown;
  readonly kind?: GatewayErrorKind;

  constructor(message: string, details: GatewayErrorDetails = {}) {
    super(message);
    this.name = 'GatewayError';
    this.status = details.status;
    this.statusText = details.statusText;
    this.body = details.body;
    this.kind = details.kind;
  }
}

function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

/** A GatewayError passes unchanged; anything else becomes a network error. */
export function asGatewayError(failure: unknown): GatewayError {
  if (failure instanceof GatewayError) return failure;
  return new GatewayError(`Netzwerkfehler: ${failureText(failure)}`, {
    kind: 'network',
    body: failure,
  });
}
