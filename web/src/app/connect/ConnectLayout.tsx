import type { CSSProperties, ReactNode } from 'react';
import { ACCENT_COLOR } from '../../shared';
import { TitleBar } from '../TitleBar';
import { rgbTriplet } from './rgbTriplet';

export const FOOTER_TEXT = 'Calvex Desktop · v1.0.0 · Gateway API';

export function PageFooter() {
  return <footer className="py-3 text-center text-xs tracking-wide text-zinc-600">{FOOTER_TEXT}</footer>;
}

export function ConnectLayout({
  accentRgb = rgbTriplet(ACCENT_COLOR),
  children,
}: {
  accentRgb?: string;
  children: ReactNode;
}) {
  const accentVars = {
    '--login-accent': ACCENT_COLOR,
    '--login-accent-rgb': accentRgb,
  } as CSSProperties;
  return (
    <div className="flex h-full flex-col overflow-hidden bg-zinc-950 text-zinc-100">
      <TitleBar />
      <div className="relative min-h-0 flex-1 overflow-y-auto" style={accentVars}>
        <div aria-hidden="true" className="pointer-events-none absolute inset-0 overflow-hidden">
          <div
            className="absolute inset-0"
            style={{
              background: `radial-gradient(ellipse 80% 60% at 50% -10%, rgba(${accentRgb}, 0.2), transparent 55%)`,
            }}
          />
          <div
            className="absolute -left-32 top-1/4 h-96 w-96 rounded-full blur-[64px]"
            style={{ background: `rgba(${accentRgb}, 0.12)` }}
          />
          <div
            className="absolute inset-0"
            style={{
              backgroundImage:
                'linear-gradient(rgba(255,255,255,0.025) 1px, transparent 1px), linear-gradient(90deg, rgba(255,255,255,0.025) 1px, transparent 1px)',
              backgroundSize: '4rem 4rem',
              maskImage: 'radial-gradient(ellipse at center, #000 20%, transparent 75%)',
              WebkitMaskImage: 'radial-gradient(ellipse at center, #000 20%, transparent 75%)',
            }}
          />
        </div>
        <div className="relative flex min-h-full">{children}</div>
      </div>
      <PageFooter />
    </div>
  );
}
