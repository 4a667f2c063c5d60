// A page's calls and events keep their order and their page, against the real
// program: events of every payload size reach a listener in the order they were
// emitted, a call with a large body is not overtaken by the page's next call
// (an event listener, a folder),
// and a call still being read or parsed when its page reloads leaves nothing
// to the page that follows (no listener, no open request).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { inAppPage, programForSuite } from './harness/app_page.mjs';
import { freePort, waitFor } from './harness/program.mjs';

const suite = programForSuite();
const inPage = (body, ...args) => inAppPage(suite.app.session, body, ...args);

// Reloads the page after `script` ran in it; resolves once the next page is ready.
async function reloadAfter(script) {
  await suite.app.session.execute(`window.__calvexOldPage = true; ${script}`);
  await waitFor(
    () =>
      suite.app.session
        .execute(
          'return !window.__calvexOldPage && document.readyState === "complete" && !!window.__CALVEX_INTERNALS__;',
        )
        .catch(() => false),
    { what: 'the next page' },
  );
}

test('a listener gets a page\'s events in the order they were emitted, large or small', async () => {
  const rounds = { 'four large': [true, true, true, true], 'large and small in turn': [true, false, true, false] };
  const got = await inPage(
    `const [rounds] = args;
     const large = 'x'.repeat(200 * 1024);
     const orders = {};
     for (const [name, sizes] of Object.entries(rounds)) {
       orders[name] = [];
       for (let round = 0; round < 5; round++) {
         const seen = [];
         const id = await I.listen('order', (m) => seen.push(m.payload.n));
         // Sent one after another, none awaited before the next goes.
         await Promise.all(sizes.map((isLarge, n) =>
           I.invoke('plugin:event|emit', { event: 'order', payload: { n, pad: isLarge ? large : '' } })));
         await until(() => seen.length >= sizes.length);
         await I.unlisten('order', id);
         orders[name].push(seen.join(''));
       }
     }
     return orders;`,
    rounds,
  );
  assert.deepEqual(got, { 'four large': Array(5).fill('0123'), 'large and small in turn': Array(5).fill('0123') });
});

test('a call with a large body is not overtaken by the page\'s next call', async () => {
  // The listener is made by a call of 8 MiB; the emit right behind it is small.
  const got = await inPage(`
    const mark = 'written-' + Math.random();
    const seen = deliveriesOf(mark);
    const listened = call('plugin:event|listen', { event: 'written', target: { kind: 'Any' }, handler: 1 }, 8);
    const emitted = I.invoke('plugin:event|emit', { event: 'written', payload: mark });
    const { status, body: id } = await listened;
    await emitted;
    await until(() => seen.count > 0);
    await I.unlisten('written', id);
    return { status, delivered: seen.count };`);
  assert.deepEqual(got, { status: 200, delivered: 1 });
});

test('a folder made by a call with a large body is there for the page\'s next call', async () => {
  const made = path.join(suite.app.profile, 'cache', 'app.calvex.desktop', 'made-by-a-large-call');
  // The user's cache folder is there, as on any desktop; the engine makes it only when it
  // has something to keep there.
  fs.mkdirSync(path.join(suite.app.profile, 'cache'), { recursive: true });
  const got = await inPage(
    `const [made] = args;
     const mkdir = call('plugin:fs|mkdir', { path: made, options: { recursive: true } }, 8);
     const exists = I.invoke('plugin:fs|exists', { path: made });
     return { made: (await mkdir).status, exists: await exists };`,
    made,
  );
  assert.deepEqual(got, { made: 200, exists: true });
  fs.rmSync(made, { recursive: true, force: true });
});

describe('a reload while large calls are still being read or parsed', () => {
  for (const delay of [0, 100, 300]) {
    test(`a listen of 48 MiB leaves no listener to the next page (reload after ${delay} ms)`, async () => {
      await reloadAfter(`
        const body = JSON.stringify({ event: 'stale', target: { kind: 'Any' }, handler: 1,
          pad: 'p'.repeat(48 * 1024 * 1024) });
        fetch('ipc://localhost/' + encodeURIComponent('plugin:event|listen'),
          { method: 'POST', headers: { 'Content-Type': 'application/json' }, body }).catch(() => {});
        setTimeout(() => location.reload(), ${delay});`);
      const got = await inPage(`
        // A call as large as the old page's, answered: the old one has been read
        // and parsed by then, or nearly so.
        await call('plugin:event|unlisten', { event: 'stale', eventId: 0 }, 48);
        const mark = 'stale-' + Math.random();
        const seen = deliveriesOf(mark);
        const end = Date.now() + 2000;
        while (Date.now() < end && seen.count === 0) {
          await I.invoke('plugin:event|emit', { event: 'stale', payload: mark });
          await new Promise((r) => setTimeout(r, 100));
        }
        const leaked = seen.count;
        // The same emit reaches a listener of this page: the count sees deliveries.
        const id = await I.listen('stale', () => {});
        await I.invoke('plugin:event|emit', { event: 'stale', payload: mark });
        await until(() => seen.count > leaked);
        await I.unlisten('stale', id);
        return { leaked, ownDelivered: seen.count > leaked };`);
      assert.deepEqual(got, { leaked: 0, ownDelivered: true });
    });
  }

  test('40 fetch calls of 2 MiB leave the next page all its request slots', async () => {
    const url = `http://127.0.0.1:${await freePort()}/`; // nothing listens: each request fails and waits to be read
    await reloadAfter(`
      const body = JSON.stringify({ clientConfig: { method: 'GET', url: ${JSON.stringify(url)} },
        pad: 'p'.repeat(2 * 1024 * 1024) });
      for (let i = 0; i < 40; i++) {
        fetch('ipc://localhost/' + encodeURIComponent('plugin:http|fetch'),
          { method: 'POST', headers: { 'Content-Type': 'application/json' }, body }).catch(() => {});
      }
      setTimeout(() => location.reload(), 50);`);
    const got = await inPage(
      `const [url] = args;
       for (let i = 0; i < 4; i++) await call('plugin:event|unlisten', { event: 'none', eventId: 0 }, 2);
       const rids = [];
       let refusal;
       while (rids.length < 300) {
         try {
           rids.push(await I.invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url } }));
         } catch (e) {
           refusal = e;
           break;
         }
       }
       for (const rid of rids) await I.invoke('plugin:http|fetch_cancel', { rid });
       return { slots: rids.length, refusal };`,
      url,
    );
    assert.deepEqual(got, { slots: 256, refusal: 'too many open HTTP requests' });
  });
});
