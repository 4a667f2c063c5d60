import { GatewayError } from './GatewayError';

/**
 * Settles with the request, or fails once the time-out has passed. The request
 * itself is not aborted; a late result is dropped.
 *
 * With `sent`, the time-out counts from the moment the request left the page: the
 * page's own work before it (its script, the host's round trips), which a busy
 * machine can stretch, is no part of the time the instance is given to answer.
 */
export function withTimeout<T>(request: Promise<T>, timeoutMs: number, url: string, sent?: Promise<void>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let settled = false;
    const start = () => {
      if (settled) return;
      timer = setTimeout(() => {
        reject(
          new GatewayError(
            `Zeitüberschreitung: Instanz antwortet nicht (${timeoutMs / 1000}s). ${url}`,
            { kind: 'network' },
          ),
        );
      }, timeoutMs);
    };
    if (sent) sent.then(start, start);
    else start();
    const settle = () => {
      settled = true;
      if (timer !== undefined) clearTimeout(timer);
    };
    request.then(
      (value) => {
        settle();
        resolve(value);
      },
      (failure: unknown) => {
        settle();
        reject(failure);
      },
    );
  });
}
