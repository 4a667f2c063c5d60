import { describe, expect, it } from 'vitest';
import { tenantNameFromUrl } from '../../src/shared';

describe('tenantNameFromUrl', () => {
  it.each([
    ['https://mein-event-team.calvex.cloud', 'Mein Event Team'],
    ['https://ACME.example.com', 'Acme'],
    ['https://---.example.com', ''],
    ['https://a--b-.example.com:8443/x', 'A B'],
    ['http://127.0.0.1:3000', '127'],
    ['http://[fe80::1]:8080', '[fe80::1]'],
    ['http://intranet', 'Intranet'],
    ['firma.calvex.cloud', 'Mandant'],
    ['', 'Mandant'],
  ])('%s -> %j', (address, name) => {
    expect(tenantNameFromUrl(address)).toBe(name);
  });
});
