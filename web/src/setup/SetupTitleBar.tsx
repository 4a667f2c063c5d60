import { BRAND_ASSETS, windowControls } from '../shared';

// The bar is the window's drag region; its left part ignores the pointer so a
// press on the icon or the title still lands on the bar and moves the window.
export function SetupTitleBar({ title }: { title: string }) {
  const run = (operation: () => Promise<void>) => () => {
    void operation().catch(() => undefined);
  };
  return (
    <header
      data-calvex-drag-region
      className="relative flex h-9 shrink-0 select-none items-center border-b border-white/[.06] bg-[#0a0a0b] pr-[132px]"
    >
      <div className="pointer-events-none flex items-center gap-2 pl-3">
        <img src={BRAND_ASSETS.icon} alt="" draggable={false} className="h-3.5 w-3.5 opacity-90" />
        <span className="text-[11px] font-medium text-zinc-400">{title}</span>
      </div>
      <div data-calvex-drag-region="false" className="absolute right-0 top-0 z-10 flex h-full">
        <button
          type="button"
          aria-label="Minimieren"
          onClick={run(windowControls.minimize)}
          className="group flex h-full w-11 items-center justify-center hover:bg-white/[.04]"
        >
          <svg viewBox="0 0 12 12" className="h-3 w-3 text-zinc-500 group-hover:text-zinc-200" aria-hidden>
            <rect x="1" y="5.25" width="10" height="1.5" rx="0.75" fill="currentColor" />
          </svg>
        </button>
        <button
          type="button"
          aria-label="Schließen"
          onClick={run(windowControls.close)}
          className="group flex h-full w-11 items-center justify-center hover:bg-red-600"
        >
          <svg viewBox="0 0 12 12" className="h-3 w-3 text-zinc-500 group-hover:text-white" aria-hidden>
            <path
              d="M2.5 2.5 9.5 9.5M9.5 2.5 2.5 9.5"
              stroke="currentColor"
              strokeWidth="1.5"
              strokeLinecap="round"
              fill="none"
            />
          </svg>
        </button>
      </div>
    </header>
  );
}
