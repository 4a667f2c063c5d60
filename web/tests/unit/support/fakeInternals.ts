// A stand-in for the object the desktop program injects (shape in src/bridge/internals.ts).
// Commands are answered by the handlers a test gives; events are delivered with emit().
import type { CalvexInternals, EventMessage } from '../../../src/bridge';

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface FakeHost {
  internals: CalvexInternals;
  calls: { cmd: string; args: Record<string, unknown> }[];
  emit(event: string, payload: unknown): void;
  listeners(event: string): number;
}

export function installFakeHost(handlers: Record<string, CommandHandler>): FakeHost {
  const calls: FakeHost['calls'] = [];
  const handlersByEvent = new Map<string, Map<number, (e: EventMessage) => void>>();
  let nextId = 1;

  const invoke = async (cmd: string, args: object = {}) => {
    calls.push({ cmd, args: args as Record<string, unknown> });
    const handler = handlers[cmd];
    if (!handler) throw `command ${cmd} not found`;
    return handler(args as Record<string, unknown>);
  };

  const internals: CalvexInternals = {
    metadata: { windowLabel: 'main', webviewLabel: 'main' },
    invoke,
    async listen(event, handler) {
      const id = nextId++;
      await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: id });
      if (!handlersByEvent.has(event)) handlersByEvent.set(event, new Map());
      handlersByEvent.get(event)!.set(id, handler);
      return id;
    },
    async unlisten(event, eventId) {
      await invoke('plugin:event|unlisten', { event, eventId });
      handlersByEvent.get(event)?.delete(eventId);
    },
    deliverEvent(message) {
      for (const handler of handlersByEvent.get(message.event)?.values() ?? []) handler(message);
    },
  };
  handlers['plugin:event|listen'] ??= () => undefined;
  handlers['plugin:event|unlisten'] ??= () => undefined;
  window.__CALVEX_INTERNALS__ = internals;

  return {
    internals,
    calls,
    emit: (event, payload) => internals.deliverEvent({ event, id: nextId++, payload }),
    listeners: (event) => handlersByEvent.get(event)?.size ?? 0,
  };
}

export function removeFakeHost(): void {
  delete window.__CALVEX_INTERNALS__;
}
