const DEFAULT_TRIPLET = '16, 185, 129';

/** "#rrggbb" -> "r, g, b" in decimal, for rgba() in the connect view's style sheet. */
export function rgbTriplet(hex: string): string {
  const digits = hex.replace('#', '');
  if (digits.length !== 6) return DEFAULT_TRIPLET;
  const parts = [0, 2, 4].map((at) => parseInt(digits.slice(at, at + 2), 16));
  return parts.some(Number.isNaN) ? DEFAULT_TRIPLET : parts.join(', ');
}
