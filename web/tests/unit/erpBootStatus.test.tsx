import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { useErpBootStatus } from '../../src/app/useErpBootStatus';
import type { ErpBootStatus } from '../../src/app/bootStatus';
import { installFakeHost, removeFakeHost } from './support/fakeInternals';

afterEach(() => {
  cleanup();
  removeFakeHost();
});

const thin = (instanceUrl: string, message: string): ErpBootStatus => ({
  ready: true,
  instanceUrl,
  managedByApp: false,
  message,
  error: null,
});

// Every status the hook hands to the page, in order.
function watchStatus() {
  const seen: ErpBootStatus[] = [];
  const { result } = renderHook(() => {
    const status = useErpBootStatus();
    seen.push(status);
    return status;
  });
  return { seen, result };
}

const never = () => new Promise(() => undefined);
const fromHost = { ready: true, instanceUrl: '', managedByApp: true, message: 'ERP bereit.', error: null };

describe('useErpBootStatus', () => {
  it('keeps the browser-preview status in a plain browser', () => {
    const { seen, result } = watchStatus();
    expect(seen[0]).toEqual(thin('', 'Browser-Vorschau — Instanz manuell verbinden.'));
    expect(result.current).toEqual(thin('http://127.0.0.1:3000', 'Browser-Vorschau — Instanz manuell verbinden.'));
  });

  it('starts as a thin client inside the desktop program', () => {
    installFakeHost({ get_erp_boot_status: never });
    const { seen, result } = watchStatus();
    expect(seen[0]).toEqual(thin('', 'Calvex Desktop — thin client.'));
    expect(result.current).toEqual(seen[0]);
  });

  it.each([
    [
      'the command is rejected',
      {
        get_erp_boot_status: () => {
          throw 'state not managed';
        },
      },
    ],
    ['the command answers null', { get_erp_boot_status: () => null }],
    [
      'only the subscription fails',
      {
        get_erp_boot_status: () => fromHost,
        'plugin:event|listen': () => {
          throw 'not allowed';
        },
      },
    ],
  ])('falls back to "Thin client bereit." when %s', async (_name, handlers) => {
    const host = installFakeHost(handlers);
    const { result } = watchStatus();
    await waitFor(() => expect(result.current).toEqual(thin('', 'Thin client bereit.')));
    expect(host.calls[0].cmd).toBe('get_erp_boot_status');
  });
});
