import { BRAND_ASSETS } from '../shared';

export function BrandMark({ large = false }: { large?: boolean }) {
  return (
    <div className={`flex items-center justify-center gap-3 ${large ? 'scale-110' : ''}`}>
      <img
        src={BRAND_ASSETS.icon}
        alt=""
        draggable={false}
        className={`${large ? 'h-12 w-12' : 'h-10 w-10'} drop-shadow-[0_0_18px_rgba(16,185,129,0.55)]`}
      />
      <span className="setup-title text-[1.875rem] font-bold text-white">Calvex</span>
    </div>
  );
}
