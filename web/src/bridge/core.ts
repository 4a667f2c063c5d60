import { internals, type EventMessage } from './internals';

export type UnlistenFn = () => void;

/** Calls a host command. Rejects with what the host sent: a command's error text, or an object. */
export function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  return internals().invoke(cmd, args) as Promise<T>;
}

/** Subscribes to a host event; the returned function ends the subscription. */
export async function listen<T = unknown>(
  event: string,
  handler: (message: EventMessage<T>) => void,
): Promise<UnlistenFn> {
  const bridge = internals();
  const eventId = await bridge.listen(event, handler as (message: EventMessage) => void);
  return () => {
    // Unlistening happens on teardown, where nobody can act on a failure.
    bridge.unlisten(event, eventId).catch(() => undefined);
  };
}

export function windowLabel(): string {
  return internals().metadata.windowLabel;
}
