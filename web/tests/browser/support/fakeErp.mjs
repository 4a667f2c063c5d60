// A stand-in for an ERP instance, which cannot exist here: health check, Gateway
// API (GET_BRANDING), a web UI at the root and a sign-out page. It answers with
// CORS headers because the browser preview sends its requests with the page's
// own fetch. Switch it to failing answers with setFailing().
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { makeCertificate } from './tls.mjs';

export class FakeErp {
  requests = [];
  branding = { name: 'Acme Test GmbH (API Connected)', logoUrl: null };
  #failing = null;
  #servers = [];

  /** null: healthy; otherwise { status, statusText } for the health check and the gateway. */
  setFailing(failure = { status: 503, statusText: 'Service Unavailable' }) {
    this.#failing = failure;
  }

  setHealthy() {
    this.#failing = null;
  }

  requestsTo(path) {
    return this.requests.filter((r) => r.path === path);
  }

  #cors(req) {
    return {
      'Access-Control-Allow-Origin': req.headers.origin ?? '*',
      'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
      'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] ?? '*',
      'Access-Control-Max-Age': '0',
      Vary: 'Origin',
    };
  }

  #handle = async (req, res) => {
    const url = new URL(req.url, 'http://x');
    let body = '';
    for await (const chunk of req) body += chunk;
    this.requests.push({ method: req.method, path: url.pathname, search: url.search, headers: req.headers, body });
    const cors = this.#cors(req);

    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors).end();
      return;
    }
    const json = (status, value, statusText = 'OK') =>
      res.writeHead(status, statusText, { ...cors, 'Content-Type': 'application/json' }).end(JSON.stringify(value));

    if (url.pathname === '/api/health') {
      if (this.#failing) json(this.#failing.status, { ok: false }, this.#failing.statusText);
      else json(200, { ok: true });
      return;
    }
    if (url.pathname === '/api/gateway' && req.method === 'POST') {
      if (this.#failing) {
        json(this.#failing.status, { success: false, error: 'Wartung' }, this.#failing.statusText);
        return;
      }
      const request = JSON.parse(body || '{}');
      if (request.action === 'GET_BRANDING') json(200, { success: true, data: this.branding });
      else json(200, { success: false, error: `Unbekannte Aktion ${request.action}` });
      return;
    }
    const page = (title, text) =>
      res
        .writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
        .end(
          `<!doctype html><html lang="de"><head><meta charset="utf-8"><title>${title}</title></head>` +
            `<body style="margin:0;font:16px system-ui;background:#f4f4f5;color:#18181b">` +
            `<header style="padding:14px 20px;background:#10b981;color:#052e16;font-weight:600">Acme ERP</header>` +
            `<main style="padding:24px" id="erp">${text}</main></body></html>`,
        );
    if (url.pathname === '/') page('Acme ERP', 'ERP Web UI — Projekte, Lager, Angebote');
    else if (url.pathname === '/logout') page('Abgemeldet', 'Du bist abgemeldet.');
    else res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
  };

  /** Listens on 127.0.0.1 over HTTP, and over HTTPS when tlsHost is given. */
  async start({ tlsHost } = {}) {
    const listen = async (server) => {
      await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
      this.#servers.push(server);
      return server.address().port;
    };
    this.httpPort = await listen(createHttpServer(this.#handle));
    if (tlsHost) this.httpsPort = await listen(createHttpsServer(makeCertificate(tlsHost), this.#handle));
    return this;
  }

  async close() {
    await Promise.all(
      this.#servers.map((s) => new Promise((ok) => (s.closeAllConnections?.(), s.close(ok)))),
    );
  }
}
