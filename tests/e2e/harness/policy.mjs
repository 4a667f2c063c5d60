// The policy a build must serve with its pages: the configured one with the
// hashes of every embedded script after script-src's 'self', and with blob: and
// data: in frame-src (the engine checks that list before a frame's download of
// them is decided; shown as documents they stay refused).
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../..');

export function scriptHashes(dist) {
  const found = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.name.endsWith('.js')) {
        found.push(`'sha256-${crypto.createHash('sha256').update(fs.readFileSync(full)).digest('base64')}'`);
      }
    }
  };
  walk(dist);
  return found.sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
}

export function expectedPolicy(build, dist) {
  const config = JSON.parse(fs.readFileSync(path.join(repo, 'config', `${build}.conf.json`), 'utf8'));
  const hashes = scriptHashes(dist);
  return config.app.security.csp
    .split('; ')
    .map((directive) => (directive === "script-src 'self'" ? [directive, ...hashes].join(' ') : directive))
    .map((directive) => (directive.startsWith('frame-src ') ? `${directive} blob: data:` : directive))
    .join('; ');
}
