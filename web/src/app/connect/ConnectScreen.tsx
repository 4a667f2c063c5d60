import type { LucideIcon } from 'lucide-react';
import { CalendarDays, FileText, Shield, Truck } from 'lucide-react';
import { ACCENT_COLOR, BRAND_ASSETS, PRODUCT_LINE } from '../../shared';
import { ChromeFontWarmup } from '../shell/ChromeFontWarmup';
import { ConnectForm } from './ConnectForm';
import { ConnectLayout } from './ConnectLayout';
import { rgbTriplet } from './rgbTriplet';

const FEATURES: { icon: LucideIcon; label: string }[] = [
  { icon: Shield, label: 'Sichere Gateway API' },
  { icon: CalendarDays, label: 'Projekte & Disposition' },
  { icon: Truck, label: 'Lager & Logistik' },
  { icon: FileText, label: 'Angebote & Abrechnung' },
];

function ProductPanel() {
  const accentRgb = rgbTriplet(ACCENT_COLOR);
  return (
    <section className="flex flex-col justify-between gap-10 px-6 py-8 sm:px-10 lg:p-12">
      <div>
        <img
          src={BRAND_ASSETS.logoText}
          alt={`Calvex ${PRODUCT_LINE}`}
          className="h-10 w-auto max-w-[240px] object-contain object-left"
        />
        <p className="mt-8 text-sm font-medium" style={{ color: ACCENT_COLOR }}>
          Calvex
        </p>
        <h1 className="mt-2 max-w-md text-3xl font-semibold tracking-tight text-zinc-50 sm:text-4xl">
          Calvex als installierbare App
        </h1>
        <p className="mt-4 max-w-sm text-sm leading-relaxed text-zinc-400">
          Instanz verbinden, einmal wie im Browser anmelden — fertig. Updates kommen mit dem Server, die
          Desktop-App bleibt schlank.
        </p>
      </div>
      <ul className="hidden flex-col gap-3 sm:flex" data-testid="feature-lines">
        {FEATURES.map(({ icon: Icon, label }) => (
          <li
            key={label}
            className="flex items-center gap-3 rounded-xl border border-zinc-800/80 bg-zinc-900/30 px-3 py-2.5 text-sm text-zinc-300"
          >
            <span
              className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg"
              style={{ background: `rgba(${accentRgb}, 0.12)`, color: ACCENT_COLOR }}
            >
              <Icon size={16} strokeWidth={1.75} />
            </span>
            {label}
          </li>
        ))}
      </ul>
      <p className="hidden text-xs text-zinc-600 lg:block">
        {new Date().getFullYear()} Calvex
        <span className="mx-1.5">·</span>
        {PRODUCT_LINE} Desktop
      </p>
    </section>
  );
}

export function ConnectScreen({
  initialUrl = '',
  onConnected,
}: {
  initialUrl?: string;
  onConnected: (origin: string) => void;
}) {
  return (
    <ConnectLayout accentRgb={rgbTriplet(ACCENT_COLOR)}>
      <div className="mx-auto flex w-full max-w-6xl flex-col lg:flex-row">
        <div className="lg:flex lg:w-1/2">
          <ProductPanel />
        </div>
        <div className="flex items-center justify-center px-6 pb-10 lg:w-1/2 lg:py-12">
          <div className="w-full max-w-md">
            <ConnectForm initialUrl={initialUrl} onSuccess={onConnected} />
          </div>
        </div>
      </div>
      <ChromeFontWarmup />
    </ConnectLayout>
  );
}
