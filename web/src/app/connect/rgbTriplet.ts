const DEFAULT_TRIPLET = '16, 185, 129';
// parseInt alone would also take a sign or leading blanks ("-1", "+f", " 1").
const STARTS_WITH_HEX_DIGIT = /^[0-9a-f]/i;

/** "#rrggbb" -> "r, g, b" in decimal, for rgba() in the connect view's style sheet. */
export function rgbTriplet(hex: string): string {
  const digits = hex.replace('#', '');
  if (digits.length !== 6) return DEFAULT_TRIPLET;
  const pairs = [0, 2, 4].map((at) => digits.slice(at, at + 2));
  if (!pairs.every((pair) => STARTS_WITH_HEX_DIGIT.test(pair))) return DEFAULT_TRIPLET;
  return pairs.map((pair) => parseInt(pair, 16)).join(', ');
}
