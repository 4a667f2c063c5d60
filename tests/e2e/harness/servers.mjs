// Small HTTP servers on 127.0.0.1 for pages of another origin.
import http from 'node:http';

// Serves `pages` (path, query ignored -> HTML text, or a function of the
// request giving {headers, body}); everything else is 404.
export function servePages(pages) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(`${req.method} ${req.url}`);
    const page = pages[new URL(req.url, 'http://host').pathname];
    if (page === undefined) {
      res.writeHead(404).end();
      return;
    }
    const { headers = {}, body } = typeof page === 'function' ? page(req) : { body: page };
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', ...headers }).end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () =>
      resolve({
        origin: `http://127.0.0.1:${server.address().port}`,
        requests,
        close: () => new Promise((done) => server.close(done)),
      }),
    );
  });
}
