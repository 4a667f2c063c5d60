import { useEffect, useState } from 'react';
import { CHROME_FONTS } from './chromeFonts';

// Letters, digits and signs of what the chrome shows: names, addresses, versions, "…".
const SAMPLE = 'Aa Ää Öö Üü ß 0123456789 .:/-_ …';

/**
 * Lays out the application view's fonts out of sight, once the view it sits in has been
 * painted, so that the switch to the application view does not resolve them first.
 */
export function ChromeFontWarmup() {
  const [laidOut, setLaidOut] = useState(false);

  useEffect(() => {
    // The task after the first frame: the lookups must not hold up the view's first paint.
    let timer: number | undefined;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => setLaidOut(true), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, []);

  if (!laidOut) return null;
  return (
    <div
      aria-hidden="true"
      data-font-warmup=""
      className="pointer-events-none invisible absolute left-0 top-0 h-0 w-0 overflow-hidden"
    >
      {Object.entries(CHROME_FONTS).map(([name, font]) => (
        <span key={name} className={`block whitespace-nowrap ${font}`}>
          {SAMPLE}
        </span>
      ))}
    </div>
  );
}
