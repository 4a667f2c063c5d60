import type { MouseEvent } from 'react';
import { LogOut, RefreshCw, Unplug } from 'lucide-react';
import { BRAND_ASSETS, windowControls } from '../shared';
import { CHROME_FONTS } from './shell/chromeFonts';

export interface TitleBarSession {
  tenantName: string;
  hostLabel: string;
  loading: boolean;
  onReload: () => void;
  onLogout: () => void;
  onDisconnect: () => void;
}

const API_MARKER = /\s*\(api connected\)\s*$/i;

/** The name without a trailing "(API Connected)" marker; never empty when the name was not. */
export function cleanTenantName(name: string): string {
  const cleaned = name.replace(API_MARKER, '').trim();
  return cleaned === '' ? name : cleaned;
}

// Presses on buttons must not reach the bar, or the host would start a window drag.
const stopPress = (event: MouseEvent) => event.stopPropagation();

// The window buttons are fire-and-forget: a click does not wait for the window.
const run = (operation: () => Promise<void>) => () => {
  operation().catch(() => undefined);
};

function WindowButtons() {
  const base =
    'flex h-full w-11 items-center justify-center text-zinc-500 transition-colors focus:outline-none';
  return (
    <div
      className="absolute right-0 top-0 z-50 flex h-full"
      data-calvex-drag-region="false"
      onMouseDown={stopPress}
    >
      <button
        type="button"
        aria-label="Minimieren"
        className={`${base} hover:bg-white/[0.04] hover:text-zinc-200`}
        onMouseDown={stopPress}
        onClick={run(windowControls.minimize)}
      >
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <rect x="1" y="5.25" width="10" height="1.5" rx="0.75" fill="currentColor" />
        </svg>
      </button>
      <button
        type="button"
        aria-label="Maximieren"
        className={`${base} hover:bg-white/[0.04] hover:text-zinc-200`}
        onMouseDown={stopPress}
        onClick={run(windowControls.toggleMaximize)}
      >
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <rect
            x="1.75"
            y="1.75"
            width="8.5"
            height="8.5"
            rx="0.75"
            fill="none"
            stroke="currentColor"
            strokeWidth="1.25"
          />
        </svg>
      </button>
      <button
        type="button"
        aria-label="Schließen"
        className={`${base} hover:bg-red-600 hover:text-white`}
        onMouseDown={stopPress}
        onClick={run(windowControls.close)}
      >
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <path
            d="M2.5 2.5l7 7M9.5 2.5l-7 7"
            fill="none"
            stroke="currentColor"
            strokeWidth="1.5"
            strokeLinecap="round"
          />
        </svg>
      </button>
    </div>
  );
}

function ProductMark() {
  return (
    <div className="pointer-events-none flex items-center gap-2">
      <img src={BRAND_ASSETS.icon} alt="" draggable={false} className="h-3.5 w-3.5 opacity-80" />
      <span className="text-[11px] font-medium tracking-wide text-zinc-400">Calvex</span>
      <span className="text-[10px] text-zinc-700">Desktop</span>
    </div>
  );
}

function SessionControls({ session }: { session: TitleBarSession }) {
  const iconButton =
    'flex h-7 w-7 items-center justify-center rounded-md text-zinc-500 transition-colors hover:bg-white/5 hover:text-zinc-200';
  return (
    <div className="flex min-w-0 flex-1 items-center gap-3">
      <div className="pointer-events-none flex min-w-0 items-center gap-2.5">
        <img src={BRAND_ASSETS.icon} alt="" draggable={false} className="h-4 w-4 shrink-0 opacity-90" />
        <div className="flex min-w-0 flex-col leading-tight">
          <span className={`truncate ${CHROME_FONTS.tenantName} tracking-tight text-zinc-100`} data-testid="tenant-name">
            {cleanTenantName(session.tenantName)}
          </span>
          <span className={`truncate ${CHROME_FONTS.hostLabel} text-zinc-600`} data-testid="title-host">
            {session.hostLabel}
          </span>
        </div>
      </div>
      <div
        className="flex shrink-0 items-center gap-1"
        data-calvex-drag-region="false"
        onMouseDown={stopPress}
      >
        <button type="button" title="Neu laden" aria-label="Neu laden" className={iconButton} onClick={session.onReload}>
          <RefreshCw size={14} strokeWidth={1.75} className={session.loading ? 'animate-spin' : undefined} />
        </button>
        <button type="button" title="Abmelden" aria-label="Abmelden" className={iconButton} onClick={session.onLogout}>
          <LogOut size={14} strokeWidth={1.75} />
        </button>
        <span aria-hidden="true" className="mx-1 h-3.5 w-px bg-white/[0.08]" />
        <button
          type="button"
          title="Instanz trennen"
          className={`flex h-7 items-center gap-1.5 rounded-md px-2 ${CHROME_FONTS.sessionAction} text-zinc-500 transition-colors hover:bg-red-500/10 hover:text-red-400`}
          onClick={session.onDisconnect}
        >
          <Unplug size={14} strokeWidth={1.75} />
          <span className="hidden sm:inline">Trennen</span>
        </button>
      </div>
    </div>
  );
}

/** The page's own title bar: the window has no frame, so the bar moves it. */
export function TitleBar({ session }: { session?: TitleBarSession | null }) {
  const size = session ? 'h-10 pr-32' : 'h-8 pr-[132px]';
  return (
    <header
      data-calvex-drag-region
      className={`relative flex w-full shrink-0 select-none items-center border-b border-white/[0.06] bg-[#0c0c0e] pl-3 ${size}`}
    >
      {session ? <SessionControls session={session} /> : <ProductMark />}
      <WindowButtons />
    </header>
  );
}
