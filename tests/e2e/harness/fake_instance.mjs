// A FAKE ERP instance for the end-to-end tests: the real ERP cannot run here.
// It serves what the program relies on: the health check, the Gateway with
// branding, a web UI page that sets a session cookie and shows the cookie it
// got back, and /logout. It sends no CORS headers, so only the program's
// native HTTP client can read its answers from the application page.
//
// It listens on 127.0.0.1 and on 127.0.0.2 with the same port: the second
// address is on this machine but no host the HTTP client's scope grants.
import crypto from 'node:crypto';
import http from 'node:http';

export class FakeInstance {
  requests = [];
  // Session cookies handed out, in order.
  sessions = [];
  branding = { name: 'Muster GmbH (API Connected)', logoUrl: null };
  #servers = [];
  #cookieMaxAge;

  #brokenBody;
  #endless = new Set();

  // `cookieMaxAge` (seconds) makes the session cookie outlive the program, as a
  // "stay signed in" cookie does. `brokenBody: { path, how }` breaks the answer of
  // '/api/health' or '/api/gateway' after its head for the native client (a request
  // without Origin): 'reset' resets the connection, 'oversize' sends more than any
  // client keeps, 'endless' sends a 200 whose body never ends (health only); a page's
  // own request (with Origin) then gets a whole answer it may read (CORS).
  constructor({ cookieMaxAge, brokenBody } = {}) {
    this.#cookieMaxAge = cookieMaxAge;
    this.#brokenBody = brokenBody;
  }

  #bodyBrokenOff(req, res) {
    const { how } = this.#brokenBody;
    if (how === 'reset') {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': '100000' });
      res.write('{"ok":true,"pad":"', () => setTimeout(() => req.socket.resetAndDestroy(), 100));
      return;
    }
    if (how === 'endless') {
      // A piece now and then, never the end: only the head can settle a request.
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.write('{"ok":true,"pad":"');
      const drip = setInterval(() => res.write(' '), 200);
      this.#endless.add(res);
      res.on('close', () => {
        clearInterval(drip);
        this.#endless.delete(res);
      });
      return;
    }
    // 'oversize': 65 MiB, unannounced, as fast as the client takes it.
    res.writeHead(200, { 'Content-Type': 'application/json' });
    const chunk = Buffer.alloc(1 << 20, 0x20);
    let sent = 0;
    const more = () => {
      while (sent < 65 && !res.destroyed) {
        sent += 1;
        if (!res.write(chunk)) return void res.once('drain', more);
      }
      if (!res.destroyed) res.end();
    };
    more();
  }

  // Whether an answer of the native client's is still being sent, endlessly.
  endlessAnswersOpen() {
    return this.#endless.size;
  }

  #handle = async (req, res) => {
    const url = new URL(req.url, 'http://fake');
    let body = '';
    for await (const chunk of req) body += chunk;
    this.requests.push({
      address: req.socket.localAddress,
      method: req.method,
      path: url.pathname,
      search: url.search,
      headers: req.headers,
      body,
    });
    const json = (status, value) =>
      res.writeHead(status, { 'Content-Type': 'application/json' }).end(JSON.stringify(value));
    const page = (title, html, headers = {}) =>
      res
        .writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store', ...headers })
        .end(
          `<!doctype html><html lang="de"><head><meta charset="utf-8"><title>${title}</title></head>` +
            `<body style="margin:0;font:15px sans-serif;background:#f4f4f5;color:#18181b">` +
            `<header style="padding:14px 20px;background:#10b981;color:#052e16;font-weight:600">` +
            `Muster ERP — fake instance for tests</header><main style="padding:24px">${html}</main></body></html>`,
        );

    if (this.#brokenBody && url.pathname === this.#brokenBody.path) {
      const method = url.pathname === '/api/health' ? 'GET' : 'POST';
      const origin = req.headers.origin;
      if (!origin) return req.method === method ? this.#bodyBrokenOff(req, res) : json(405, {});
      const cors = {
        'Access-Control-Allow-Origin': origin,
        'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] ?? '',
        'Access-Control-Allow-Methods': method,
      };
      if (req.method === 'OPTIONS') return res.writeHead(204, cors).end();
      const whole = method === 'GET' ? { ok: true } : { success: true, data: this.branding };
      return res.writeHead(200, { 'Content-Type': 'application/json', ...cors }).end(JSON.stringify(whole));
    }
    if (url.pathname === '/api/health' && req.method === 'GET') return json(200, { ok: true });
    if (url.pathname === '/api/gateway' && req.method === 'POST') {
      const request = JSON.parse(body || '{}');
      if (request.action === 'GET_BRANDING') return json(200, { success: true, data: this.branding });
      return json(200, { success: false, error: `Unbekannte Aktion ${request.action}` });
    }
    if (url.pathname === '/') {
      const cookie = req.headers.cookie ?? '';
      const session = /(?:^|;\s*)fake_session=([^;]+)/.exec(cookie)?.[1];
      let headers = {};
      if (!session) {
        const issued = crypto.randomBytes(8).toString('hex');
        this.sessions.push(issued);
        const lifetime = this.#cookieMaxAge ? `; Max-Age=${this.#cookieMaxAge}` : '';
        headers = { 'Set-Cookie': `fake_session=${issued}; Path=/; HttpOnly${lifetime}` };
      }
      return page(
        'Muster ERP',
        `<h1 id="erp">ERP Web UI</h1><p>Projekte, Lager, Angebote</p>` +
          `<p>Cookie beim Laden: <code id="cookie">${cookie.replace(/[<>&]/g, '')}</code></p>`,
        headers,
      );
    }
    if (url.pathname === '/logout') {
      return page('Abgemeldet', '<h1 id="logout">Du bist abgemeldet.</h1>', {
        'Set-Cookie': 'fake_session=; Path=/; Max-Age=0',
      });
    }
    res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
  };

  async start() {
    const listen = (host, port) =>
      new Promise((resolve, reject) => {
        const server = http.createServer(this.#handle);
        server.once('error', reject);
        server.listen(port, host, () => {
          this.#servers.push(server);
          resolve(server.address().port);
        });
      });
    for (let attempt = 0; ; attempt += 1) {
      this.port = await listen('127.0.0.1', 0);
      try {
        await listen('127.0.0.2', this.port);
        return this;
      } catch (error) {
        await this.close();
        if (attempt === 5) throw error;
      }
    }
  }

  requestsTo(path, address = '127.0.0.1') {
    return this.requests.filter((r) => r.path === path && r.address === address);
  }

  async close() {
    const servers = this.#servers.splice(0);
    await Promise.all(servers.map((s) => new Promise((ok) => (s.closeAllConnections?.(), s.close(ok)))));
  }
}
