import type { LucideIcon } from 'lucide-react';

interface ActionTileProps {
  icon: LucideIcon;
  title: string;
  description: string;
  danger?: boolean;
  disabled?: boolean;
  onClick: () => void;
}

export function ActionTile({ icon: Icon, title, description, danger = false, disabled, onClick }: ActionTileProps) {
  const frame = danger
    ? 'border-red-500/25 bg-red-500/[.04] enabled:hover:border-red-500/[.45] enabled:hover:bg-red-500/[.08]'
    : 'border-zinc-800 bg-zinc-950/60 enabled:hover:border-emerald-500/[.35] enabled:hover:bg-emerald-500/[.04]';
  const iconBox = danger ? 'bg-red-500/15 text-red-400' : 'bg-emerald-500/15 text-emerald-400';
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={onClick}
      className={`flex w-full items-start gap-3 rounded-xl border px-4 py-3.5 text-left transition-colors disabled:cursor-not-allowed disabled:opacity-40 ${frame}`}
    >
      <span className={`mt-0.5 flex h-9 w-9 shrink-0 items-center justify-center rounded-lg ${iconBox}`}>
        <Icon size={16} strokeWidth={1.75} />
      </span>
      <span className="min-w-0">
        <span className={`block text-sm font-semibold ${danger ? 'text-red-200' : 'text-zinc-100'}`}>{title}</span>
        <span className="mt-0.5 block text-xs leading-relaxed text-zinc-500">{description}</span>
      </span>
    </button>
  );
}
