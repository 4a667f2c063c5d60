import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { useSetupWizard } from '../../src/setup/useSetupWizard';
import { installFakeHost, removeFakeHost } from '../unit/support/fakeInternals';

afterEach(() => {
  cleanup();
  removeFakeHost();
});

const bootState = {
  packageVersion: '1.1.0',
  defaultInstallDir: 'C:\\Program Files\\Calvex',
  cli: { uninstall: false, maintain: false },
  installed: { installed: false, installDir: null, version: null, exePath: null, setupPath: null, machineWide: false },
  update: { current: '1.1.0', available: '1.1.0', updateAvailable: false, source: 'package' },
};

// The whole way a pick takes: the host's answer, the page bridge, the wizard's state.
async function pickWith(answer: unknown) {
  installFakeHost({ setup_boot_state: () => bootState, 'plugin:dialog|open': () => answer });
  const { result } = renderHook(() => useSetupWizard());
  await waitFor(() => expect(result.current.state.view).toBe('welcome'));
  await act(() => result.current.pickInstallDir());
  return result.current.state;
}

describe('folder pick through the page bridge', () => {
  it('makes a chosen folder the install folder', async () => {
    const state = await pickWith('D:\\Tools\\');
    expect(state.options.installDir).toBe('D:\\Tools\\Calvex');
  });

  it.each([
    ['a list of one folder', ['D:\\Tools']],
    ['an empty list', []],
    ['an empty text', ''],
    ['a number', 7],
    ['an object', { path: 'D:\\Tools' }],
    ['null (cancelled)', null],
  ])('changes nothing for %s', async (_name, answer) => {
    const state = await pickWith(answer);
    expect(state.options.installDir).toBe('C:\\Program Files\\Calvex');
    expect(state.error).toBeNull();
  });
});
