// The page side of the host bridge, injected into the top frame of the
// program's own pages before any page script runs. This file is one function
// expression; the host calls it with the page's window and web view labels.
// It is the only place that knows the wire format of a command call.
(function (metadata) {
  'use strict';
  if (window.__CALVEX_INTERNALS__) return;

  const ipcBase = 'ipc://localhost/';

  // A result of raw bytes (a file's contents) reaches the caller as the
  // array of byte values it has always been.
  async function parseBody(response) {
    const type = response.headers.get('Content-Type') || '';
    if (type.split(';')[0].trim().toLowerCase() === 'application/octet-stream') {
      // slice() is the engine's quickest way to a plain array (32 MiB: under
      // 2 s, where Array.from takes 3 s and parsing the same as JSON 6.5 s).
      return Array.prototype.slice.call(new Uint8Array(await response.arrayBuffer()));
    }
    const text = await response.text();
    if (text === '') return null;
    try {
      return JSON.parse(text);
    } catch (_) {
      return text;
    }
  }

  // Resolves with the command's result; rejects with the host's error value
  // (a command's error text arrives as a plain string).
  async function invoke(cmd, args) {
    let response;
    try {
      response = await fetch(ipcBase + encodeURIComponent(cmd), {
        method: 'POST',
        body: JSON.stringify(args === undefined ? {} : args),
        headers: { 'Content-Type': 'application/json' },
      });
    } catch (error) {
      throw 'IPC request failed: ' + String(error && error.message ? error.message : error);
    }
    const body = await parseBody(response);
    if (response.status === 200) return body;
    throw body;
  }

  // Listener bookkeeping. The host addresses a listener by its event id,
  // which the page learns only when `listen` resolves; deliveries that beat
  // that answer wait in `early` until the id is known.
  let nextHandlerId = 1;
  const handlersById = new Map(); // event id -> handler
  const early = new Map(); // event id -> [message]

  function call(handler, message) {
    try {
      handler(message);
    } catch (error) {
      setTimeout(function () {
        throw error;
      });
    }
  }

  async function listen(event, handler) {
    const handlerId = nextHandlerId++;
    const eventId = await invoke('plugin:event|listen', {
      event: event,
      target: { kind: 'Any' },
      handler: handlerId,
    });
    handlersById.set(eventId, handler);
    const waiting = early.get(eventId);
    if (waiting) {
      early.delete(eventId);
      for (const message of waiting) call(handler, message);
    }
    return eventId;
  }

  async function unlisten(event, eventId) {
    handlersById.delete(eventId);
    early.delete(eventId);
    await invoke('plugin:event|unlisten', { event: event, eventId: eventId });
  }

  function deliverEvent(message) {
    const handler = handlersById.get(message.id);
    if (handler) {
      call(handler, message);
      return;
    }
    const waiting = early.get(message.id) || [];
    waiting.push(message);
    early.set(message.id, waiting);
  }

  const internals = Object.freeze({
    metadata: Object.freeze({
      windowLabel: metadata.windowLabel,
      webviewLabel: metadata.webviewLabel,
    }),
    invoke: invoke,
    listen: listen,
    unlisten: unlisten,
    deliverEvent: deliverEvent,
  });
  Object.defineProperty(window, '__CALVEX_INTERNALS__', {
    value: internals,
    writable: false,
    configurable: false,
    enumerable: false,
  });

  // Drag region: a primary-button press inside an element marked
  // data-calvex-drag-region (and not inside one marked "false", nor on a
  // control) moves the window; the second press of a double click toggles
  // maximise instead. The click count is decided here, on the press: the
  // first press has already handed the pointer to the window manager's move,
  // so no dblclick event can be relied on to follow. Clicks pair up as on
  // Windows: two quick double clicks are the 2nd and 4th press of one count.
  const controls = 'a, button, input, select, textarea, label, [contenteditable], [role="button"]';
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || e.defaultPrevented || !(e.target instanceof Element)) return;
    const region = e.target.closest('[data-calvex-drag-region]');
    if (!region || region.getAttribute('data-calvex-drag-region') === 'false') return;
    const control = e.target.closest(controls);
    if (control && region.contains(control)) return;
    e.preventDefault();
    const command = e.detail > 0 && e.detail % 2 === 0 ? 'internal_toggle_maximize' : 'start_dragging';
    invoke('plugin:window|' + command, { label: metadata.windowLabel }).catch(function () {});
  });
})
