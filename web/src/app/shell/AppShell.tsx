import { useCallback, useMemo, useState } from 'react';
import { RefreshCw } from 'lucide-react';
import { hostLabel as labelOf, normalizeInstanceUrl } from '../address';
import { TitleBar } from '../TitleBar';
import { CHROME_FONTS } from './chromeFonts';
import { afterLeaveQuestion } from './leaveQuestion';
import { StatusBar } from './StatusBar';
import { UpdateBanner } from './UpdateBanner';
import { useUpdateCheck } from './useUpdateCheck';

const FRAME_SANDBOX =
  'allow-scripts allow-same-origin allow-forms allow-downloads allow-modals allow-popups allow-popups-to-escape-sandbox';

interface FrameState {
  url: string;
  // Counts navigations so that every reload or sign-out builds a new frame, even
  // when the address repeats (a second sign-out would otherwise never finish loading).
  generation: number;
  loading: boolean;
  connected: boolean;
}

export interface AppShellProps {
  instanceUrl: string;
  tenantName: string;
  onDisconnect: () => void;
}

/** The connected instance's live web UI between title bar and status bar. */
export function AppShell({ instanceUrl, tenantName, onDisconnect }: AppShellProps) {
  const base = useMemo(() => normalizeInstanceUrl(instanceUrl), [instanceUrl]);
  const host = useMemo(() => labelOf(base), [base]);
  const [frame, setFrame] = useState<FrameState>(() => ({
    url: `${base}/`,
    generation: 0,
    loading: true,
    connected: false,
  }));
  const updates = useUpdateCheck();

  // A new instance address starts the frame over at the instance's root.
  const [frameBase, setFrameBase] = useState(base);
  if (frameBase !== base) {
    setFrameBase(base);
    setFrame((f) => ({ url: `${base}/`, generation: f.generation + 1, loading: true, connected: false }));
  }

  const reloadFrame = useCallback(() => {
    setFrame((f) => ({
      url: `${base}/?_ts=${Date.now()}`,
      generation: f.generation + 1,
      loading: true,
      connected: false,
    }));
  }, [base]);

  const logoutFrame = useCallback(() => {
    setFrame((f) => ({ ...f, url: `${base}/logout`, generation: f.generation + 1, loading: true }));
  }, [base]);

  // The title bar's controls that throw the framed page away ask it first.
  const askedReload = useMemo(() => afterLeaveQuestion(reloadFrame), [reloadFrame]);
  const askedLogout = useMemo(() => afterLeaveQuestion(logoutFrame), [logoutFrame]);
  const askedDisconnect = useMemo(() => afterLeaveQuestion(onDisconnect), [onDisconnect]);

  const frameLoaded = useCallback(() => {
    setFrame((f) => ({ ...f, loading: false, connected: true }));
  }, []);

  return (
    <div className="flex h-full flex-col bg-[#09090b] text-zinc-200">
      <TitleBar
        session={{
          tenantName,
          hostLabel: host,
          loading: frame.loading,
          onReload: askedReload,
          onLogout: askedLogout,
          onDisconnect: askedDisconnect,
        }}
      />
      <UpdateBanner
        update={updates.update}
        dismissed={updates.dismissed}
        notice={updates.notice}
        launching={updates.launching}
        onOpenSetup={updates.openSetup}
        onClose={updates.closeBanner}
      />
      <main className="relative min-h-0 flex-1">
        <iframe
          key={frame.generation}
          title="Calvex"
          src={frame.url}
          className="h-full w-full border-0 bg-[#09090b]"
          allow="clipboard-read; clipboard-write; fullscreen"
          sandbox={FRAME_SANDBOX}
          referrerPolicy="no-referrer"
          onLoad={frameLoaded}
        />
        {frame.loading && (
          <div
            className="absolute inset-0 flex flex-col items-center justify-center gap-2 bg-[#09090b]"
            data-testid="frame-loading"
          >
            <RefreshCw size={16} className="animate-spin text-emerald-500/80" />
            <span className={`${CHROME_FONTS.frameLoading} text-zinc-600`}>Wird geladen…</span>
          </div>
        )}
      </main>
      <StatusBar
        hostLabel={host}
        apiConnected={frame.connected}
        version={updates.version}
        updateAvailable={updates.update?.updateAvailable ?? false}
        availableVersion={updates.update?.available ?? null}
        onCheckUpdate={() => void updates.checkForUpdates(true)}
      />
    </div>
  );
}
