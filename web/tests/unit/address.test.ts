import { describe, expect, it } from 'vitest';
import { hostLabel, normalizeInstanceUrl, stripGatewaySuffix } from '../../src/app/address';

describe('normalizeInstanceUrl', () => {
  it.each([
    ['', ''],
    ['   ', ''],
    ['localhost:3000', 'http://127.0.0.1:3000'],
    ['LOCALHOST:3000', 'http://127.0.0.1:3000'],
    ['localhost', 'http://127.0.0.1'],
    ['localhost/x', 'http://127.0.0.1'],
    ['127.0.0.1:3000/api/gateway/', 'http://127.0.0.1:3000'],
    ['[::1]:8080', 'http://127.0.0.1:8080'],
    ['0.0.0.0:3000', 'https://127.0.0.1:3000'],
    ['[::]:3000', 'https://127.0.0.1:3000'],
    ['HTTP://LOCALHOST:3000/', 'http://127.0.0.1:3000'],
    ['http://localhost:80', 'http://127.0.0.1'],
    ['firma.calvex.cloud', 'https://firma.calvex.cloud'],
    ['  firma.calvex.cloud/  ', 'https://firma.calvex.cloud'],
    ['https://firma.calvex.cloud:443/app/x?y=1#z', 'https://firma.calvex.cloud'],
    ['https://user:secret@firma.calvex.cloud/x', 'https://firma.calvex.cloud'],
    ['https://erp.example.com:8443/api/gateway/api/desktop-gateway', 'https://erp.example.com:8443'],
    ['https://erp.example.com/API/GATEWAY', 'https://erp.example.com'],
    ['erp.example.com/api/desktop-gateway/', 'https://erp.example.com'],
    ['ftp://files.example.com', 'https://ftp'],
    ['localhost:', 'https://127.0.0.1'],
    ['localhost:3000abc', 'http://127.0.0.1:3000abc'],
    ['my host.example.com', 'https://my host.example.com'],
    ['::1', 'https://::1'],
    ['https://ERP.Example.COM', 'https://erp.example.com'],
    ['http://0.0.0.0:3000', 'http://127.0.0.1:3000'],
    ['http://0.0.0.0:99999/', 'http://127.0.0.1:99999'],
    ['http://0.0.0.0 x/', 'http://0.0.0.0 x'],
    ['HTTP://LocalHost:70000', 'HTTP://127.0.0.1:70000'],
  ])('%j -> %j', (input, origin) => {
    expect(normalizeInstanceUrl(input)).toBe(origin);
  });

  it('never ends in a slash, so callers can append paths', () => {
    for (const input of ['localhost:3000///', 'https://a.example.com/api/gateway//', 'x y/']) {
      expect(normalizeInstanceUrl(input).endsWith('/')).toBe(false);
    }
  });
});

describe('stripGatewaySuffix', () => {
  it.each([
    ['  https://a.example.com/api/gateway/  ', 'https://a.example.com'],
    ['https://a.example.com/api/desktop-gateway//', 'https://a.example.com'],
    // Only one of each, desktop-gateway first: a second gateway suffix stays.
    ['https://a.example.com/api/gateway/api/gateway', 'https://a.example.com/api/gateway'],
    ['https://a.example.com/api/desktop-gateway/api/gateway', 'https://a.example.com/api/desktop-gateway'],
  ])('%j -> %j', (input, stripped) => {
    expect(stripGatewaySuffix(input)).toBe(stripped);
  });
});

describe('hostLabel', () => {
  it.each([
    ['http://127.0.0.1:3000', '127.0.0.1:3000'],
    ['https://firma.calvex.cloud', 'firma.calvex.cloud'],
    ['http://[fe80::1]:8080', '[fe80::1]:8080'],
    ['https://my host.example.com', 'my host.example.com'],
    ['http://127.0.0.1:3000abc', '127.0.0.1:3000abc'],
  ])('%j -> %j', (origin, label) => {
    expect(hostLabel(origin)).toBe(label);
  });
});
