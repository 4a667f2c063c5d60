// What a page sends or asks for in bulk, against the real program: large call
// bodies within their bounds and refused with a clear error beyond them, an
// event to a thousand listeners, a file's bytes through the bridge, and line
// readers that end with their page. (The time and memory they cost the host
// are measured by bench/desktop/bounded_work.mjs.)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { inAppPage, programForSuite } from './harness/app_page.mjs';

const suite = programForSuite();
const inPage = (body, ...args) => inAppPage(suite.app.session, body, ...args);

const inScope = (name, contents) => {
  const file = path.join(suite.app.profile, 'data', 'app.calvex.desktop', name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, contents);
  return file;
};

describe('call bodies', () => {
  // Made in the page: `kind` of `mib` MiB, then sent raw to `command`.
  const sendBuilt = (command, kind, mib) =>
    inPage(
      `const [command, kind, mib] = args;
       const n = mib * 1024 * 1024;
       const body = kind === 'flat' ? '[' + '0,'.repeat(n / 2 - 1) + '0]'
         : kind === 'deep' ? '['.repeat(n / 2) + ']'.repeat(n / 2)
         : ' '.repeat(n);
       return send(command, body);`,
      command,
      kind,
      mib,
    );

  test('a large body is answered like a small one; beyond the bounds it is refused with its reason', async () => {
    assert.deepEqual(await sendBuilt('setup_package_version', 'flat', 8), { status: 200, body: '1.1.0' });
    assert.deepEqual(await sendBuilt('plugin:event|emit', 'deep', 8), {
      status: 400,
      body: 'request body nested too deeply (more than 128 levels)',
    });
    assert.deepEqual(await sendBuilt('setup_package_version', 'blank', 65), {
      status: 413,
      body: 'request body too large (more than 67108864 bytes)',
    });
    assert.deepEqual(await suite.app.session.invoke('setup_package_version'), { ok: '1.1.0' });
  });

  test('an object of a million keys is read whole; bytes after a NUL make a body no JSON', async () => {
    const got = await inPage(`
      const members = [];
      for (let i = 0; i < 1000000; i++) members.push('"k' + i + '":' + i);
      return {
        many: await send('plugin:event|emit', '{' + members.join(',') + ',"event":"many-keys"}'),
        nul: await send('plugin:event|emit', '{"event":"after-nul"}\\u0000junk'),
      };`);
    assert.deepEqual(got.many, { status: 200, body: null });
    assert.deepEqual(got.nul, {
      status: 400,
      body: 'invalid args `event` for command `plugin:event|emit`: the call carries a raw byte payload, not a JSON object',
    });
  });
});

test('an event to a thousand listeners reaches each with a payload of its own', async () => {
  const got = await inPage(`
    const payload = { text: 'ü'.repeat(48 * 1024), list: [1, null, '\\u2028</script>'] };
    const seen = [];
    const ids = [];
    for (let i = 0; i < 1000; i++) {
      ids.push(await I.listen('bulk', (m) => {
        seen.push(m.id === ids[i] && m.event === 'bulk' && JSON.stringify(m.payload) === JSON.stringify(payload));
        m.payload.list.push('changed by one listener');
      }));
    }
    await I.invoke('plugin:event|emit', { event: 'bulk', payload });
    await until(() => seen.length >= 1000);
    for (const id of ids) await I.unlisten('bulk', id);
    return { count: seen.length, allIntact: seen.every(Boolean) };`);
  assert.deepEqual(got, { count: 1000, allIntact: true });
});

test('read_file gives the caller the array of byte values, sent as bytes', async () => {
  const bytes = Buffer.from(Array.from({ length: 512 }, (_, i) => i % 256));
  const file = inScope('bytes.bin', bytes);
  const got = await inPage(
    `const values = await I.invoke('plugin:fs|read_file', { path: args[0] });
     const raw = await fetch('ipc://localhost/' + encodeURIComponent('plugin:fs|read_file'),
       { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ path: args[0] }) });
     return { isArray: Array.isArray(values), values, type: raw.headers.get('Content-Type') };`,
    file,
  );
  assert.deepEqual(got, { isArray: true, values: [...bytes], type: 'application/octet-stream' });
  assert.deepEqual(await suite.app.session.invoke('plugin:fs|read_file', { path: inScope('empty.bin', '') }), { ok: [] });
});

test('line readers left open end with their page', async () => {
  const file = inScope('lines.txt', 'eins\nzwei\n');
  const open = () => suite.app.session.invoke('plugin:fs|read_text_file_lines', { path: file });
  const first = await open();
  for (let i = 1; i < 64; i++) assert.ok('ok' in (await open()), `reader ${i}`);
  assert.deepEqual(await open(), { err: 'too many open line readers' });

  await suite.app.reload();
  assert.deepEqual(await suite.app.session.invoke('plugin:fs|read_text_file_lines_next', { rid: first.ok }), {
    err: 'invalid resource id',
  });
  const again = await open();
  assert.deepEqual(await suite.app.session.invoke('plugin:fs|read_text_file_lines_next', { rid: again.ok }), {
    ok: ['eins', false],
  });
});
