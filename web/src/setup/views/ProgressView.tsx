import { X } from 'lucide-react';
import { ViewLayout } from '../layout';

interface ProgressViewProps {
  heading: string;
  stepText: string;
  percent: number;
  note: string;
  danger?: boolean;
}

// Shared by the install and the uninstall run; the uninstall run is drawn in red.
export function ProgressView({ heading, stepText, percent, note, danger = false }: ProgressViewProps) {
  const fill = danger
    ? 'h-full rounded-full bg-gradient-to-r from-red-700 via-red-500 to-rose-400 shadow-[0_0_18px_rgba(239,68,68,0.45)] transition-[width] duration-[350ms]'
    : 'setup-progress-fill';
  return (
    <ViewLayout
      headingSize={danger ? 'normal' : 'large'}
      heading={heading}
      buttons={
        <button type="button" className="setup-btn-ghost" disabled>
          <X size={14} className="opacity-50" />
          Abbrechen
        </button>
      }
    >
      <div className="mx-auto flex w-full max-w-[32rem] flex-1 flex-col justify-center gap-4">
        <div className="flex items-end justify-between gap-4">
          <span className="text-sm text-zinc-400" data-testid="setup-step">
            {stepText}
          </span>
          <span
            data-testid="setup-percent"
            className={`text-sm font-semibold tabular-nums ${danger ? 'text-red-400' : 'text-emerald-400'}`}
          >
            {percent}%
          </span>
        </div>
        <div
          className="setup-progress-track"
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
        >
          <div className={fill} style={{ width: `${percent}%` }} />
        </div>
        <p className="text-center text-xs text-zinc-600">{note}</p>
      </div>
    </ViewLayout>
  );
}
