import { afterEach, describe, expect, it, vi } from 'vitest';
import { httpFetch, invoke, isDesktopShell, listen, openFolderPicker } from '../../src/bridge';
import { desktopFetch } from '../../src/app/gateway';
import { installFakeHost, removeFakeHost } from './support/fakeInternals';

const base64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

afterEach(() => {
  removeFakeHost();
  vi.unstubAllGlobals();
  vi.resetModules();
});

function fakeHttpHost(status = 200, body = '{"ok":true}') {
  return installFakeHost({
    'plugin:http|fetch': () => 7,
    'plugin:http|fetch_send': () => ({
      status,
      statusText: status === 200 ? 'OK' : 'No Content',
      url: 'https://erp.example.com/api/gateway',
      headers: [['content-type', 'application/json'], ['x-trace', 'a1']],
      rid: 8,
    }),
    'plugin:http|fetch_read_body': () => ({ base64: base64(body) }),
  });
}

describe('bridge', () => {
  it('is the desktop-shell test', () => {
    expect(isDesktopShell()).toBe(false);
    installFakeHost({});
    expect(isDesktopShell()).toBe(true);
  });

  it('passes a command rejection through unchanged', async () => {
    installFakeHost({
      setup_launch_setup: () => {
        throw 'Setup nicht gefunden.';
      },
    });
    await expect(invoke('setup_launch_setup')).rejects.toBe('Setup nicht gefunden.');
  });

  it('subscribes and unsubscribes through the event plugin', async () => {
    const host = installFakeHost({});
    const seen: unknown[] = [];
    const stop = await listen('erp-boot', (e) => seen.push(e.payload));
    host.emit('erp-boot', { ready: true });
    stop();
    await Promise.resolve();
    host.emit('erp-boot', { ready: false });
    expect(seen).toEqual([{ ready: true }]);
    expect(host.calls.map((c) => c.cmd)).toEqual(['plugin:event|listen', 'plugin:event|unlisten']);
    expect(host.calls[0].args).toEqual({ event: 'erp-boot', target: { kind: 'Any' }, handler: 1 });
    expect(host.calls[1].args).toEqual({ event: 'erp-boot', eventId: 1 });
  });

  it('builds a standard Response from the HTTP plugin', async () => {
    const host = fakeHttpHost();
    const response = await httpFetch('https://erp.example.com/api/gateway', {
      method: 'post',
      headers: { 'Content-Type': 'application/json', 'X-Calvex-Client': 'DESKTOP' },
      body: '{"ä":1}',
    });
    expect(host.calls[0]).toEqual({
      cmd: 'plugin:http|fetch',
      args: {
        clientConfig: {
          method: 'POST',
          url: 'https://erp.example.com/api/gateway',
          headers: [
            ['content-type', 'application/json'],
            ['x-calvex-client', 'DESKTOP'],
          ],
          data: Array.from(new TextEncoder().encode('{"ä":1}')),
        },
      },
    });
    expect(host.calls.slice(1)).toEqual([
      { cmd: 'plugin:http|fetch_send', args: { rid: 7 } },
      { cmd: 'plugin:http|fetch_read_body', args: { rid: 8 } },
    ]);
    expect(response.status).toBe(200);
    expect(response.statusText).toBe('OK');
    expect(response.url).toBe('https://erp.example.com/api/gateway');
    expect(response.headers.get('x-trace')).toBe('a1');
    expect(await response.json()).toEqual({ ok: true });
  });

  it('sends no data for a GET and accepts a body-less status', async () => {
    const host = fakeHttpHost(204, '');
    const response = await httpFetch('https://erp.example.com/api/health');
    expect((host.calls[0].args.clientConfig as { data: unknown }).data).toBeNull();
    expect(response.status).toBe(204);
    expect(await response.text()).toBe('');
  });

  it('with headOnly resolves on the head, never reads the body and lets it go', async () => {
    const host = installFakeHost({
      'plugin:http|fetch': () => 7,
      'plugin:http|fetch_send': () => ({ status: 200, statusText: 'OK', url: 'https://erp.example.com/api/health', headers: [], rid: 8 }),
      'plugin:http|fetch_cancel_body': () => null,
      // A body that never ends: a read would never settle.
      'plugin:http|fetch_read_body': () => new Promise(() => undefined),
    });
    const sent: string[] = [];
    const response = await httpFetch('https://erp.example.com/api/health', {}, {
      headOnly: true,
      onSent: () => sent.push(host.calls.map((c) => c.cmd).join(' ')),
    });
    expect(response.status).toBe(200);
    expect(response.body).toBeNull();
    expect(host.calls.map((c) => c.cmd)).toEqual([
      'plugin:http|fetch',
      'plugin:http|fetch_send',
      'plugin:http|fetch_cancel_body',
    ]);
    expect(host.calls[2].args).toEqual({ rid: 8 });
    // Sent once the host has taken the request, before its answer is asked for.
    expect(sent).toEqual(['plugin:http|fetch']);
  });

  it('without headOnly fails when the body breaks off after the head', async () => {
    installFakeHost({
      'plugin:http|fetch': () => 7,
      'plugin:http|fetch_send': () => ({ status: 200, statusText: 'OK', url: 'https://erp.example.com/api/gateway', headers: [], rid: 8 }),
      'plugin:http|fetch_read_body': () => {
        throw 'Verbindung abgebrochen';
      },
    });
    await expect(httpFetch('https://erp.example.com/api/gateway')).rejects.toBe('Verbindung abgebrochen');
  });

  it('asks the folder picker for one folder', async () => {
    const host = installFakeHost({ 'plugin:dialog|open': () => 'C:\\Apps\\Calvex' });
    await expect(openFolderPicker({ title: 'Ordner', defaultPath: 'C:\\Apps' })).resolves.toBe('C:\\Apps\\Calvex');
    expect(host.calls[0].args).toEqual({
      options: { directory: true, multiple: false, title: 'Ordner', defaultPath: 'C:\\Apps' },
    });
  });

  it.each([
    ['a list', ['C:\\Apps\\Calvex']],
    ['an empty list', []],
    ['an empty text', ''],
    ['a number', 42],
    ['an object', { path: 'C:\\Apps' }],
    ['null', null],
  ])('takes %s from the folder picker as no choice', async (_name, answer) => {
    installFakeHost({ 'plugin:dialog|open': () => answer });
    await expect(openFolderPicker()).resolves.toBeNull();
  });

  it('rejects with a German text in a plain browser', async () => {
    await expect(invoke('setup_boot_state')).rejects.toThrow(
      'Browser-Vorschau — diese Aktion ist nur in der Desktop-App verfügbar.',
    );
  });
});

describe('desktopFetch', () => {
  it('uses the HTTP plugin inside the desktop program', async () => {
    fakeHttpHost();
    const pageFetch = vi.fn();
    vi.stubGlobal('fetch', pageFetch);
    const response = await desktopFetch('https://erp.example.com/api/gateway', { method: 'POST', body: '{}' });
    expect(response.status).toBe(200);
    expect(pageFetch).not.toHaveBeenCalled();
  });

  it('sends a request refused by the plugin once more with the page fetch', async () => {
    const host = installFakeHost({
      'plugin:http|fetch': ({ clientConfig }) => {
        throw `url not allowed on the configured scope: ${(clientConfig as { url: string }).url}`;
      },
    });
    const pageFetch = vi.fn(async () => new Response('ok', { status: 200 }));
    vi.stubGlobal('fetch', pageFetch);
    const options = { method: 'GET', headers: { Accept: 'application/json' } };
    const response = await desktopFetch('http://erp.lan:8080/api/health', options);
    expect(await response.text()).toBe('ok');
    expect(host.calls.map((c) => c.cmd)).toEqual(['plugin:http|fetch']);
    expect(pageFetch).toHaveBeenCalledTimes(1);
    expect(pageFetch).toHaveBeenCalledWith('http://erp.lan:8080/api/health', options);
  });

  it('reports the request sent once, also when the page fetch sends it again', async () => {
    installFakeHost({
      'plugin:http|fetch': () => 7,
      'plugin:http|fetch_send': () => {
        throw 'Verbindung abgebrochen';
      },
    });
    const pageFetch = vi.fn(async () => new Response('ok', { status: 200 }));
    vi.stubGlobal('fetch', pageFetch);
    const onSent = vi.fn();
    await desktopFetch('https://erp.example.com/api/health', {}, { headOnly: true, onSent });
    expect(pageFetch).toHaveBeenCalledTimes(1);
    expect(onSent).toHaveBeenCalledTimes(1);
  });

  it('uses the page fetch in a plain browser', async () => {
    const pageFetch = vi.fn(async () => new Response('ok'));
    vi.stubGlobal('fetch', pageFetch);
    await desktopFetch('https://erp.example.com/api/health');
    expect(pageFetch).toHaveBeenCalledTimes(1);
  });
});

describe('windowControls', () => {
  // The choice is made once, when the shared module loads.
  const loadControls = async () => (await import('../../src/shared/windowControls')).windowControls;

  it('asks the host window to act inside the desktop program', async () => {
    const host = installFakeHost({
      'plugin:window|minimize': () => null,
      'plugin:window|toggle_maximize': () => null,
      'plugin:window|close': () => null,
    });
    const controls = await loadControls();
    await controls.minimize();
    await controls.toggleMaximize();
    await controls.close();
    expect(host.calls).toEqual([
      { cmd: 'plugin:window|minimize', args: { label: 'main' } },
      { cmd: 'plugin:window|toggle_maximize', args: { label: 'main' } },
      { cmd: 'plugin:window|close', args: { label: 'main' } },
    ]);
  });

  it('passes a failure of the window on', async () => {
    installFakeHost({
      'plugin:window|close': () => {
        throw 'window not found';
      },
    });
    await expect((await loadControls()).close()).rejects.toBe('window not found');
  });

  it('does nothing in a plain browser', async () => {
    const controls = await loadControls();
    await expect(controls.minimize()).resolves.toBeUndefined();
    await expect(controls.close()).resolves.toBeUndefined();
  });
});
