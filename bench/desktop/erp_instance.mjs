// The framed instance of the scrolling and opening benchmarks: a fake ERP on
// 127.0.0.1 whose web UI is what a user works in all day, a form above a
// table of 2,000 rows, with the health and Gateway answers the connect form
// asks for. Every request is logged with its monotonic time (ns, bigint), so
// a benchmark can place the page's requests after a click.
//
// The application page asks from another origin; in Chromium that is the
// page's own fetch, so the instance answers cross-origin requests as a
// deployed instance that serves the desktop client would.
import http from 'node:http';

// The page's top bar: a flat colour no other view paints, across the frame's
// width (≥ 20,000 pixels once the framed page is painted).
export const instanceColour = '1e5aa8';
export const tableRows = 2000;

const customers = ['Muster GmbH', 'Beispiel AG', 'Nordlicht KG', 'Alpen Logistik', 'Rheinwerk GmbH', 'Hansa Bau'];
const states = ['offen', 'geplant', 'in Arbeit', 'geliefert', 'abgerechnet'];

function row(i) {
  const amount = ((i * 7919) % 100000) / 100;
  const day = String((i % 28) + 1).padStart(2, '0');
  const month = String((i % 12) + 1).padStart(2, '0');
  return (
    `<tr><td>${String(10000 + i)}</td><td>${customers[i % customers.length]}</td>` +
    `<td>Auftrag ${i} – Lieferung Lager ${(i % 9) + 1}</td><td>${day}.${month}.2026</td>` +
    `<td>${states[i % states.length]}</td><td class="n">${amount.toFixed(2).replace('.', ',')} €</td></tr>`
  );
}

export const instancePage =
  '<!doctype html><html lang="de"><head><meta charset="utf-8"><title>ERP</title><style>' +
  'body{margin:0;font:14px/1.4 sans-serif;color:#1f2933;background:#f5f7fa}' +
  `header{background:#${instanceColour};color:#fff;height:48px;display:flex;align-items:center;padding:0 20px;font-weight:600}` +
  'form{display:grid;grid-template-columns:repeat(4,1fr);gap:12px;padding:16px 20px;background:#fff;border-bottom:1px solid #d9e2ec}' +
  'label{display:flex;flex-direction:column;font-size:12px;color:#52606d;gap:4px}' +
  'input,select{font:inherit;padding:6px 8px;border:1px solid #bcccdc;border-radius:4px}' +
  'button{grid-column:4;font:inherit;padding:7px;border:0;border-radius:4px;background:#2f80ed;color:#fff}' +
  'table{border-collapse:collapse;width:100%;background:#fff}' +
  'th,td{padding:6px 12px;border-bottom:1px solid #e4e7eb;text-align:left;white-space:nowrap}' +
  'th{background:#e4e7eb;font-size:12px;text-transform:uppercase;color:#52606d}' +
  'tr:nth-child(even) td{background:#f8fafc}td.n{text-align:right;font-variant-numeric:tabular-nums}' +
  '</style></head><body><header>Aufträge</header>' +
  '<form onsubmit="return false"><label>Kunde<input name="kunde" value="Muster GmbH"></label>' +
  '<label>Status<select name="status">' +
  states.map((s) => `<option>${s}</option>`).join('') +
  '</select></label><label>Von<input name="von" type="date"></label><label>Bis<input name="bis" type="date"></label>' +
  '<label>Suche<input name="suche" placeholder="Auftrag, Kunde, Lager"></label><button>Filtern</button></form>' +
  '<table><thead><tr><th>Nr.</th><th>Kunde</th><th>Bezeichnung</th><th>Datum</th><th>Status</th><th>Betrag</th></tr></thead><tbody>' +
  Array.from({ length: tableRows }, (_, i) => row(i)).join('') +
  '</tbody></table></body></html>';

const kindOf = (method, pathname) => {
  if (method === 'OPTIONS') return 'preflight';
  if (pathname === '/api/health') return 'health';
  if (pathname === '/api/gateway') return 'gateway';
  if (pathname === '/') return 'page';
  return 'other';
};

export async function startErpInstance() {
  const log = []; // { kind, at }
  const waiting = [];
  const server = http.createServer(async (req, res) => {
    const at = process.hrtime.bigint();
    const { pathname } = new URL(req.url, 'http://instance');
    const kind = kindOf(req.method, pathname);
    log.push({ kind, at });
    for (const [i, w] of [...waiting.entries()].reverse()) {
      if (w.kind !== kind) continue;
      waiting.splice(i, 1);
      w.resolve(at);
    }
    for await (const _ of req); // eslint-disable-line no-unused-vars
    const cors = {
      'Access-Control-Allow-Origin': req.headers.origin ?? '*',
      'Access-Control-Allow-Headers': 'Content-Type, Accept, X-Calvex-Client',
      'Access-Control-Allow-Methods': 'GET, POST',
      'Access-Control-Max-Age': '600',
    };
    if (kind === 'preflight') return res.writeHead(204, cors).end();
    if (kind === 'health') return res.writeHead(200, { ...cors, 'Content-Type': 'application/json' }).end('{"ok":true}');
    if (kind === 'gateway') {
      const data = { name: 'Muster GmbH', logoUrl: null };
      return res.writeHead(200, { ...cors, 'Content-Type': 'application/json' }).end(JSON.stringify({ success: true, data }));
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' }).end(instancePage);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    // The requests seen from `since` (ns) on, in their order.
    requestsSince: (since) => log.filter((r) => r.at >= since),
    // The moment of the next request of a kind.
    next: (kind) => new Promise((resolve) => waiting.push({ kind, resolve })),
    pageRequested: () => new Promise((resolve) => waiting.push({ kind: 'page', resolve })),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
