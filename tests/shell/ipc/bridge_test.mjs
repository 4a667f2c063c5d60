// The injected bridge (src/shell/ipc/bridge.js) in a bare JavaScript context: the
// wire format of a call, the listener bookkeeping and the drag region.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import vm from 'node:vm';

const source = fs.readFileSync(
  path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../../src/shell/ipc/bridge.js'),
  'utf8',
);

// Just enough DOM for the drag region: elements with attributes, a parent,
// and closest() over the selector forms the bridge uses.
class FakeElement {
  constructor(tag, attributes = {}, parent = null) {
    this.tagName = tag.toUpperCase();
    this.attributes = attributes;
    this.parent = parent;
  }
  getAttribute(name) {
    return name in this.attributes ? this.attributes[name] : null;
  }
  matches(selector) {
    return selector.split(',').some((one) => {
      const s = one.trim();
      const attr = s.match(/^\[([\w-]+)(?:="([^"]*)")?\]$/);
      if (attr) return attr[1] in this.attributes && (attr[2] === undefined || this.attributes[attr[1]] === attr[2]);
      return this.tagName === s.toUpperCase();
    });
  }
  closest(selector) {
    for (let e = this; e; e = e.parent) if (e.matches(selector)) return e;
    return null;
  }
  contains(other) {
    for (let e = other; e; e = e.parent) if (e === this) return true;
    return false;
  }
}

function loadBridge(respond) {
  const calls = [];
  const listeners = {};
  const window = {};
  const context = {
    window,
    Element: FakeElement,
    document: { addEventListener: (type, fn) => (listeners[type] = fn) },
    setTimeout,
    fetch: async (url, init) => {
      const call = { url, init, args: JSON.parse(init.body) };
      calls.push(call);
      const { status = 200, body = null, bytes, fail } = (await respond(call)) ?? {};
      if (fail) throw new TypeError(fail);
      if (bytes) return new Response(bytes, { status, headers: { 'Content-Type': 'application/octet-stream' } });
      return new Response(body === undefined ? '' : JSON.stringify(body), {
        status,
        headers: { 'Content-Type': 'application/json' },
      });
    },
  };
  vm.createContext(context);
  vm.runInContext(`${source}({"windowLabel":"main","webviewLabel":"main"});`, context);
  return { internals: window.__CALVEX_INTERNALS__, calls, listeners, window };
}

test('invoke posts JSON to ipc://localhost and settles by status', async () => {
  const { internals, calls } = loadBridge(({ url }) =>
    url.endsWith('ok') ? { body: { a: 1 } } : url.endsWith('bad') ? { status: 400, body: 'Fehler — „x“' } : { fail: 'Load failed' },
  );
  // Values come from the bridge's own realm: compare their JSON.
  assert.equal(JSON.stringify(await internals.invoke('plugin:x|ok', { key: 'v' })), '{"a":1}');
  assert.equal(calls[0].url, 'ipc://localhost/plugin%3Ax%7Cok');
  assert.equal(calls[0].init.method, 'POST');
  assert.equal(calls[0].init.headers['Content-Type'], 'application/json');
  assert.equal(calls[0].init.body, '{"key":"v"}');

  await assert.rejects(internals.invoke('bad'), (e) => e === 'Fehler — „x“');
  await internals.invoke('ok');
  assert.equal(calls[2].init.body, '{}');
  await assert.rejects(internals.invoke('down'), (e) => e === 'IPC request failed: Load failed');
});

test('a result of raw bytes reaches the caller as its array of byte values', async () => {
  const sent = new Uint8Array([0, 1, 0x7f, 0x80, 0xff, 0x5b, 0x22]);
  const { internals } = loadBridge(({ url }) => (url.endsWith('empty') ? { bytes: new Uint8Array(0) } : { bytes: sent }));
  const got = await internals.invoke('plugin:fs|read_file', { path: '/x' });
  assert.ok(Array.isArray(got));
  assert.equal(JSON.stringify(got), JSON.stringify([...sent]));
  assert.equal(JSON.stringify(await internals.invoke('empty')), '[]');
});

test('the injected object is fixed and carries the labels', () => {
  const { internals, window } = loadBridge(() => ({}));
  assert.deepEqual({ ...internals.metadata }, { windowLabel: 'main', webviewLabel: 'main' });
  assert.throws(() => {
    window.__CALVEX_INTERNALS__ = {}; // modules run in strict mode
  });
  assert.equal(window.__CALVEX_INTERNALS__, internals);
});

test('events reach their own listener, also when they beat the listen answer', async () => {
  let release;
  const held = new Promise((resolve) => (release = resolve));
  let nextId = 7;
  const { internals, calls } = loadBridge(async ({ url, args }) => {
    if (url.endsWith('listen')) {
      const id = nextId++;
      if (id === 7) await held; // the first answer is late
      return { body: id };
    }
    return { body: null };
  });
  const first = [];
  const second = [];
  const firstId = internals.listen('erp-boot', (e) => first.push(e));
  const secondId = await internals.listen('erp-boot', (e) => second.push(e));
  assert.equal(secondId, 8);
  assert.deepEqual(calls[0].args, { event: 'erp-boot', target: { kind: 'Any' }, handler: 1 });

  internals.deliverEvent({ event: 'erp-boot', id: 7, payload: 'early' });
  internals.deliverEvent({ event: 'erp-boot', id: 8, payload: 'to second' });
  assert.deepEqual(first, []);
  release();
  assert.equal(await firstId, 7);
  assert.deepEqual(first.map((e) => e.payload), ['early']);
  assert.deepEqual(second.map((e) => e.payload), ['to second']);

  await internals.unlisten('erp-boot', 8);
  assert.deepEqual(calls.at(-1).args, { event: 'erp-boot', eventId: 8 });
  internals.deliverEvent({ event: 'erp-boot', id: 8, payload: 'after unlisten' });
  assert.equal(second.length, 1);
});

test('a press in the drag region moves the window, a press on its controls does not', async () => {
  const { listeners, calls } = loadBridge(() => ({ body: null }));
  const bar = new FakeElement('header', { 'data-calvex-drag-region': '' });
  const title = new FakeElement('span', {}, bar);
  const buttons = new FakeElement('div', { 'data-calvex-drag-region': 'false' }, bar);
  const close = new FakeElement('button', {}, buttons);
  const tenant = new FakeElement('button', {}, bar);
  const page = new FakeElement('main');
  const press = (target, button = 0) => {
    const event = { button, target, defaultPrevented: false, preventDefault() { this.defaultPrevented = true; } };
    listeners.mousedown(event);
    return event;
  };
  assert.equal(press(bar).defaultPrevented, true);
  assert.equal(press(title).defaultPrevented, true);
  for (const [target, button] of [[close, 0], [buttons, 0], [tenant, 0], [page, 0], [bar, 2]]) {
    assert.equal(press(target, button).defaultPrevented, false);
  }
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(calls.length, 2);
  for (const call of calls) {
    assert.equal(call.url, 'ipc://localhost/plugin%3Awindow%7Cstart_dragging');
    assert.deepEqual(call.args, { label: 'main' });
  }
});

test('the press\'s click count picks the command: the second press of a double click toggles maximise', async () => {
  const { listeners, calls } = loadBridge(() => ({ body: null }));
  const bar = new FakeElement('header', { 'data-calvex-drag-region': '' });
  const close = new FakeElement('button', {}, bar);
  const cases = [
    [bar, 1, 'start_dragging'],
    [bar, 2, 'internal_toggle_maximize'],
    [bar, 3, 'start_dragging'],
    [bar, 4, 'internal_toggle_maximize'],
    [bar, 0, 'start_dragging'],
    [close, 2, null],
  ];
  for (const [target, detail, command] of cases) {
    const before = calls.length;
    listeners.mousedown({ button: 0, detail, target, defaultPrevented: false, preventDefault() {} });
    await new Promise((resolve) => setImmediate(resolve));
    const sent = calls.slice(before).map((call) => decodeURIComponent(call.url.slice('ipc://localhost/'.length)));
    assert.deepEqual(sent, command ? [`plugin:window|${command}`] : [], `detail ${detail}`);
  }
});
