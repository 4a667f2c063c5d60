// The fonts of the application view's chrome (title bar, update banner, loading cover,
// status bar), each a family, size, weight and numeral style. The engine resolves a font
// the first time text in it is laid out, with a lookup in the system's fonts for every
// family its stack names, and on WebKitGTK those lookups took about half of the application
// view's first layout and paint, which runs before the frame's page is asked for. The connect view
// lays these fonts out ahead, out of sight (ChromeFontWarmup), so the switch finds them
// resolved. A text style of the chrome takes its font from here.
export const CHROME_FONTS = {
  tenantName: 'text-xs font-medium',
  hostLabel: 'font-mono text-[10px]',
  sessionAction: 'text-[11px] font-medium',
  bannerText: 'text-[11px]',
  statusText: 'text-[10px]',
  statusVersion: 'text-[10px] tabular-nums',
  frameLoading: 'text-xs',
} as const;
