import { describe, expect, it } from 'vitest';
import { isBooting, normalizeBootStatus } from '../../src/app/bootStatus';

describe('normalizeBootStatus', () => {
  it.each([
    [
      'camelCase',
      { ready: false, instanceUrl: 'http://127.0.0.1:3000', managedByApp: true, message: 'ERP startet…', error: null },
      { ready: false, instanceUrl: 'http://127.0.0.1:3000', managedByApp: true, message: 'ERP startet…', error: null },
    ],
    [
      'snake_case',
      { ready: 0, instance_url: 'http://127.0.0.1:3000', managed_by_app: 1, message: 'm', error: 'kaputt' },
      { ready: false, instanceUrl: 'http://127.0.0.1:3000', managedByApp: true, message: 'm', error: 'kaputt' },
    ],
    [
      'camelCase wins, null falls through to snake_case',
      { ready: 1, instanceUrl: null, instance_url: 'b', managedByApp: null, managed_by_app: true },
      { ready: true, instanceUrl: 'b', managedByApp: true, message: '', error: null },
    ],
    [
      'camelCase false is kept even with snake_case true',
      { ready: true, instanceUrl: '', instance_url: 'b', managedByApp: false, managed_by_app: true },
      { ready: true, instanceUrl: '', managedByApp: false, message: '', error: null },
    ],
    ['empty object', {}, { ready: false, instanceUrl: '', managedByApp: false, message: '', error: null }],
  ])('%s', (_name, raw, expected) => {
    expect(normalizeBootStatus(raw)).toEqual(expected);
  });

  it('refuses a missing object', () => {
    expect(() => normalizeBootStatus(null)).toThrow();
    expect(() => normalizeBootStatus(undefined)).toThrow();
  });

  it.each([
    [true, false, true],
    [true, true, false],
    [false, false, false],
    [false, true, false],
  ])('managedByApp %s, ready %s -> boot view %s', (managedByApp, ready, booting) => {
    expect(isBooting(normalizeBootStatus({ managedByApp, ready }))).toBe(booting);
  });
});
