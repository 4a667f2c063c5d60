import { CHROME_FONTS } from './chromeFonts';
import { PACKAGE_VERSION } from './hostCommands';

export interface StatusBarProps {
  hostLabel: string;
  apiConnected: boolean;
  version?: string;
  updateAvailable?: boolean;
  availableVersion?: string | null;
  onCheckUpdate?: () => void;
}

export function StatusBar({
  hostLabel,
  apiConnected,
  version = PACKAGE_VERSION,
  updateAvailable = false,
  availableVersion = null,
  onCheckUpdate,
}: StatusBarProps) {
  return (
    <footer
      className={`flex h-6 shrink-0 items-center justify-between gap-3 border-t border-white/[0.04] bg-[#0c0c0e] px-3 ${CHROME_FONTS.statusText} text-zinc-600`}
    >
      <div className="flex min-w-0 items-center gap-2" data-testid="status-connection">
        <span
          className={`h-1.5 w-1.5 shrink-0 rounded-full ${apiConnected ? 'bg-emerald-500' : 'bg-zinc-600'}`}
          style={apiConnected ? { boxShadow: '0 0 6px rgba(16,185,129,0.55)' } : undefined}
        />
        {apiConnected ? <span className="text-zinc-400">Verbunden</span> : <span>Offline</span>}
        <span className="text-zinc-800">/</span>
        <span className={`truncate ${CHROME_FONTS.hostLabel}`} data-testid="status-host">
          {hostLabel}
        </span>
      </div>
      {onCheckUpdate ? (
        updateAvailable ? (
          <button
            type="button"
            className={`shrink-0 ${CHROME_FONTS.statusVersion} text-emerald-400 hover:text-emerald-300`}
            title={`Update verfügbar: v${availableVersion ?? '?'}`}
            onClick={onCheckUpdate}
          >
            Update v{availableVersion}
          </button>
        ) : (
          <button
            type="button"
            className={`shrink-0 ${CHROME_FONTS.statusVersion} text-zinc-600 hover:text-zinc-400`}
            title="Nach Updates suchen"
            onClick={onCheckUpdate}
          >
            v{version}
          </button>
        )
      ) : (
        <span className={`shrink-0 ${CHROME_FONTS.statusVersion}`}>v{version}</span>
      )}
    </footer>
  );
}
