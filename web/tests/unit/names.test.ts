import { describe, expect, it } from 'vitest';
import { cleanTenantName } from '../../src/app/TitleBar';
import { rgbTriplet } from '../../src/app/connect/rgbTriplet';

describe('cleanTenantName', () => {
  it.each([
    ['Muster GmbH (API Connected)', 'Muster GmbH'],
    ['Muster GmbH   (api connected)  ', 'Muster GmbH'],
    ['(API Connected)', '(API Connected)'],
    ['  Acme  ', 'Acme'],
    ['Acme (API Connected) AG', 'Acme (API Connected) AG'],
  ])('%j -> %j', (name, cleaned) => {
    expect(cleanTenantName(name)).toBe(cleaned);
  });
});

describe('rgbTriplet', () => {
  it.each([
    ['#10b981', '16, 185, 129'],
    ['#FFFFFF', '255, 255, 255'],
    ['000000', '0, 0, 0'],
    ['#1f2', '16, 185, 129'],
    ['#zz0000', '16, 185, 129'],
    ['#1z2z3z', '1, 2, 3'],
    ['#-1ffff', '16, 185, 129'],
    ['#+fffff', '16, 185, 129'],
    ['# 1ffff', '16, 185, 129'],
    ['#ff-1ff', '16, 185, 129'],
    ['#ffff\t1', '16, 185, 129'],
  ])('%j -> %j', (hex, triplet) => {
    expect(rgbTriplet(hex)).toBe(triplet);
  });
});
