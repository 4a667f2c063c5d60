const DEFAULT_TRIPLET = '16, 185, 129';
// A pair counts as far as it holds hexadecimal digits: "1z" is 1 and "0x" is 0. parseInt
// alone would differ at both ends: it takes a sign or leading blanks ("-1", " 1") and
// reads "0x…" as a prefix ("0x" itself gives NaN).
const LEADING_HEX_DIGITS = /^[0-9a-f]+/i;

/** "#rrggbb" -> "r, g, b" in decimal, for rgba() in the connect view's style sheet. */
export function rgbTriplet(hex: string): string {
  const digits = hex.replace('#', '');
  if (digits.length !== 6) return DEFAULT_TRIPLET;
  const values: number[] = [];
  for (const at of [0, 2, 4]) {
    const leading = LEADING_HEX_DIGITS.exec(digits.slice(at, at + 2));
    if (!leading) return DEFAULT_TRIPLET;
    values.push(Number.parseInt(leading[0], 16));
  }
  return values.join(', ');
}
