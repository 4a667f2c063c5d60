// Injects a stand-in for the desktop program's page bridge (shape in
// src/bridge/internals.ts) before the page's scripts run. Commands are answered
// from a table; an answer { reject: text } rejects like a failing host command.
// Calls are recorded in window.__fakeHostCalls.
export async function injectFakeHost(page, answers) {
  await page.addInitScript((table) => {
    const calls = [];
    const handlers = new Map();
    let nextId = 1;
    window.__fakeHostCalls = calls;
    const invoke = async (cmd, args = {}) => {
      calls.push({ cmd, args });
      if (cmd === 'plugin:event|listen' || cmd === 'plugin:event|unlisten') return null;
      if (!(cmd in table)) throw `command ${cmd} not found`;
      const answer = table[cmd];
      if (answer && typeof answer === 'object' && 'reject' in answer) throw answer.reject;
      return answer;
    };
    window.__CALVEX_INTERNALS__ = {
      metadata: { windowLabel: 'main', webviewLabel: 'main' },
      invoke,
      async listen(event, handler) {
        const id = nextId++;
        await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: id });
        handlers.set(id, { event, handler });
        return id;
      },
      async unlisten(event, eventId) {
        await invoke('plugin:event|unlisten', { event, eventId });
        handlers.delete(eventId);
      },
      deliverEvent(message) {
        for (const { event, handler } of handlers.values()) if (event === message.event) handler(message);
      },
    };
  }, answers);
}

export const fakeHostCalls = (page) => page.evaluate(() => window.__fakeHostCalls);

export const emitHostEvent = (page, event, payload) =>
  page.evaluate(([e, p]) => window.__CALVEX_INTERNALS__.deliverEvent({ event: e, id: 0, payload: p }), [event, payload]);
