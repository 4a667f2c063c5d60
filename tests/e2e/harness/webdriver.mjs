// A small W3C WebDriver client over plain HTTP, enough to drive the program
// through WebKitWebDriver.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? JSON.stringify(value)}`);
    this.value = value;
  }
}

export async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json().catch(() => ({}));
  if (!response.ok) throw new WebDriverError(response.status, json.value);
  return json.value;
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  call(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  // Runs `body` (the text of a function body) in the page; `done` is its last argument.
  executeAsync(body, ...args) {
    return this.call('POST', '/execute/async', { script: body, args });
  }

  execute(body, ...args) {
    return this.call('POST', '/execute/sync', { script: body, args });
  }

  // A host command through the page's bridge: {ok: value} or {err: value}.
  invoke(cmd, args) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__CALVEX_INTERNALS__.invoke(arguments[0], arguments[1] === null ? undefined : arguments[1])
         .then((ok) => done({ ok }), (err) => done({ err }));`,
      cmd,
      args ?? null,
    );
  }

  url() {
    return this.call('GET', '/url');
  }
  navigate(url) {
    return this.call('POST', '/url', { url });
  }
  title() {
    return this.call('GET', '/title');
  }
  rect() {
    return this.call('GET', '/window/rect');
  }
  setRect(rect) {
    return this.call('POST', '/window/rect', rect);
  }
  windowHandles() {
    return this.call('GET', '/window/handles');
  }
  async findAll(css) {
    return this.call('POST', '/elements', { using: 'css selector', value: css });
  }
  switchToFrame(element) {
    return this.call('POST', '/frame', { id: element });
  }
  switchToParent() {
    return this.call('POST', '/frame/parent', {});
  }
  async screenshot() {
    return Buffer.from(await this.call('GET', '/screenshot'), 'base64');
  }
  closeWindow() {
    return this.call('DELETE', '/window');
  }
  async end() {
    await request(this.base, 'DELETE', `/session/${this.id}`).catch(() => undefined);
  }
}

export { ELEMENT };
