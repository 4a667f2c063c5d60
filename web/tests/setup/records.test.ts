import { describe, expect, it } from 'vitest';
import { readBootState, readInstallState } from '../../src/setup/records';

// The host's answer as it arrives over the wire (backslashes doubled in JSON).
const WIRE =
  '{"defaultInstallDir":"C:\\\\Program Files\\\\Calvex","packageVersion":"1.1.0",' +
  '"cli":{"uninstall":false,"maintain":true},' +
  '"installed":{"installed":true,"installDir":"D:\\\\Apps\\\\Calvex","version":"","exePath":"D:\\\\Apps\\\\Calvex\\\\Calvex Desktop.exe","setupPath":null,"machineWide":false},' +
  '"update":{"current":"1.0.0","available":"1.1.0","updateAvailable":true,"source":"package"}}';

describe('boot state', () => {
  it('reads the host record with single backslashes', () => {
    const state = readBootState(JSON.parse(WIRE));
    expect(state).toEqual({
      defaultInstallDir: 'C:\\Program Files\\Calvex',
      packageVersion: '1.1.0',
      cli: { uninstall: false, maintain: true },
      installed: {
        installed: true,
        installDir: 'D:\\Apps\\Calvex',
        version: '',
        exePath: 'D:\\Apps\\Calvex\\Calvex Desktop.exe',
        setupPath: null,
        machineWide: false,
      },
      update: { current: '1.0.0', available: '1.1.0', updateAvailable: true, source: 'package' },
    });
  });

  it.each([
    ['not an object', 'C:\\Program Files\\Calvex'],
    ['no cli', { ...JSON.parse(WIRE), cli: undefined }],
    ['installed flag missing', { ...JSON.parse(WIRE), installed: { installDir: 'D:\\X' } }],
    ['update flag as text', { ...JSON.parse(WIRE), update: { current: '1', available: '2', updateAvailable: 'yes' } }],
    ['package version missing', { ...JSON.parse(WIRE), packageVersion: undefined }],
    ['folder not text', { ...JSON.parse(WIRE), defaultInstallDir: 7 }],
  ])('a record with %s counts as no answer', (_, value) => {
    expect(readBootState(value)).toBeNull();
  });
});

describe('detected installation', () => {
  it('takes the not-installed record', () => {
    expect(
      readInstallState({ installed: false, installDir: null, version: null, exePath: null, setupPath: null, machineWide: false }),
    ).toEqual({ installed: false, installDir: null, version: null, exePath: null, setupPath: null, machineWide: false });
  });

  it('refuses answers without the installed flag', () => {
    expect(readInstallState(null)).toBeNull();
    expect(readInstallState({ installDir: 'C:\\X' })).toBeNull();
  });
});
