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
    // "0x" is the digit 0 and then no digit: no hexadecimal prefix inside a pair.
    ['#0x1234', '0, 18, 52'],
    ['#120x34', '18, 0, 52'],
    ['#12340X', '18, 52, 0'],
    ['#0x0x0x', '0, 0, 0'],
    ['##10b981', '16, 185, 129'],
    ['#10#b98', '16, 185, 129'],
    ['#-1ffff', '16, 185, 129'],
    ['#+fffff', '16, 185, 129'],
    ['# 1ffff', '16, 185, 129'],
    ['#ff-1ff', '16, 185, 129'],
    ['#ffff\t1', '16, 185, 129'],
  ])('%j -> %j', (hex, triplet) => {
    expect(rgbTriplet(hex)).toBe(triplet);
  });
});
