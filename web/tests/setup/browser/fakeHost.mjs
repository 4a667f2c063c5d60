// A scripted stand-in for the desktop program, which cannot run inside a plain
// browser: it answers the page's commands with the records a test chooses, can
// hold an answer until the test releases it, and rejects with German texts the
// way the host does (the promise rejects with the plain string).

import { HANG_MS } from '../../support/hang.mjs';

const PAGE_BRIDGE = `
  window.__CALVEX_INTERNALS__ = {
    metadata: { windowLabel: 'main', webviewLabel: 'main' },
    invoke: (cmd, args) =>
      window.__calvexFakeHost(cmd, args ?? {}).then((a) => (a.ok ? a.value : Promise.reject(a.error))),
    listen: async () => 1,
    unlisten: async () => undefined,
    deliverEvent: () => undefined,
  };
`;

class Rejection {
  constructor(text) {
    this.text = text;
  }
}

export class FakeHost {
  calls = [];
  #handlers = new Map();
  #watchers = [];

  constructor() {
    for (const cmd of ['plugin:window|minimize', 'plugin:window|close']) this.reply(cmd, null);
  }

  reply(cmd, value) {
    this.#handlers.set(cmd, async () => value);
    return this;
  }

  reject(cmd, text) {
    this.#handlers.set(cmd, async () => {
      throw new Rejection(text);
    });
    return this;
  }

  // The answer waits until the test calls resolve() or reject().
  hold(cmd) {
    const held = {};
    const answer = new Promise((resolve, reject) => {
      held.resolve = resolve;
      held.reject = (text) => reject(new Rejection(text));
    });
    this.#handlers.set(cmd, () => answer);
    return held;
  }

  // Answers one call after the other from a list (for repeated folder picks).
  replySequence(cmd, values) {
    const queue = [...values];
    this.#handlers.set(cmd, async () => queue.shift() ?? null);
    return this;
  }

  callsOf(cmd) {
    return this.calls.filter((c) => c.cmd === cmd);
  }

  async waitForCalls(cmd, count = 1, timeoutMs = HANG_MS) {
    if (this.callsOf(cmd).length >= count) return this.callsOf(cmd);
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${count}. call of ${cmd}`)), timeoutMs);
      this.#watchers.push(() => {
        if (this.callsOf(cmd).length < count) return false;
        clearTimeout(timer);
        resolve();
        return true;
      });
    });
    return this.callsOf(cmd);
  }

  async #handle(cmd, args) {
    this.calls.push({ cmd, args });
    this.#watchers = this.#watchers.filter((watch) => !watch());
    const handler = this.#handlers.get(cmd);
    try {
      if (!handler) throw new Rejection(`Command ${cmd} not found`);
      return { ok: true, value: (await handler(args)) ?? null };
    } catch (error) {
      if (error instanceof Rejection) return { ok: false, error: error.text };
      throw error;
    }
  }

  async attach(page) {
    await page.exposeFunction('__calvexFakeHost', (cmd, args) => this.#handle(cmd, args));
    await page.addInitScript(PAGE_BRIDGE);
  }
}
