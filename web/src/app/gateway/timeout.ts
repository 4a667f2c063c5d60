import { GatewayError } from './GatewayError';

/**
 * Settles with the request, or fails once the time-out has passed. The request
 * itself is not aborted; a late result is dropped.
 */
export function withTimeout<T>(request: Promise<T>, timeoutMs: number, url: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      reject(
        new GatewayError(
          `Zeitüberschreitung: Instanz antwortet nicht (${timeoutMs / 1000}s). ${url}`,
          { kind: 'network' },
        ),
      );
    }, timeoutMs);
    request.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (failure: unknown) => {
        clearTimeout(timer);
        reject(failure);
      },
    );
  });
}
