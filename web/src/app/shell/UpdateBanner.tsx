import { CircleArrowUp, X } from 'lucide-react';
import { CHROME_FONTS } from './chromeFonts';
import type { UpdateInfo } from './hostCommands';

export interface UpdateBannerProps {
  update: UpdateInfo | null;
  dismissed: boolean;
  notice: string | null;
  launching: boolean;
  onOpenSetup: () => void;
  onClose: () => void;
}

export function UpdateBanner({ update, dismissed, notice, launching, onOpenSetup, onClose }: UpdateBannerProps) {
  const announce = update?.updateAvailable === true && !dismissed;
  if (!announce && notice == null) return null;
  const text =
    notice ?? `Neue Desktop-Version ${update?.available} verfügbar (aktuell ${update?.current}).`;
  return (
    <div
      role="status"
      className={`flex shrink-0 items-center gap-3 border-b border-emerald-500/20 bg-emerald-500/[0.07] px-3 py-1.5 ${CHROME_FONTS.bannerText} text-emerald-100`}
    >
      <CircleArrowUp size={14} className="shrink-0 text-emerald-400" />
      <span className="min-w-0 flex-1 truncate" data-testid="update-text">
        {text}
      </span>
      {update?.updateAvailable && (
        <button
          type="button"
          className="shrink-0 rounded border border-emerald-500/40 bg-emerald-500/15 px-2 py-0.5 font-medium text-emerald-200 hover:bg-emerald-500/25 disabled:opacity-50"
          disabled={launching}
          onClick={onOpenSetup}
        >
          {launching ? '…' : 'Setup öffnen'}
        </button>
      )}
      <button
        type="button"
        aria-label="Schließen"
        className="shrink-0 text-emerald-200/70 hover:text-emerald-100"
        onClick={onClose}
      >
        <X size={14} strokeWidth={2} />
      </button>
    </div>
  );
}
