import type { LucideIcon } from 'lucide-react';
import { Check } from 'lucide-react';
import type { ReactNode } from 'react';

interface ButtonProps {
  icon?: LucideIcon;
  disabled?: boolean;
  onClick?: () => void;
  children: ReactNode;
}

export function PrimaryButton({ icon: Icon, disabled, onClick, children }: ButtonProps) {
  return (
    <button type="button" className="setup-btn-primary" disabled={disabled} onClick={onClick}>
      {children}
      {Icon && <Icon size={16} strokeWidth={2.25} />}
    </button>
  );
}

export function GhostButton({ disabled, onClick, children }: ButtonProps) {
  return (
    <button type="button" className="setup-btn-ghost" disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

export function CheckRow({ checked, onChange, children }: { checked: boolean; onChange: (checked: boolean) => void; children: ReactNode }) {
  return (
    <label className="flex cursor-pointer items-center gap-3 text-sm text-zinc-200">
      <input type="checkbox" className="setup-check" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      {children}
    </label>
  );
}

export function ErrorBox({ text, wide }: { text: string | null; wide?: boolean }) {
  if (!text) return null;
  return (
    <div
      role="alert"
      className={`rounded-lg border border-red-500/30 bg-red-500/10 px-3 py-2 text-xs text-red-300 ${wide ? 'w-full max-w-[28rem]' : ''}`}
    >
      {text}
    </div>
  );
}

export function SuccessCircle() {
  return (
    <div className="flex h-20 w-20 items-center justify-center rounded-full border border-emerald-500/40 bg-emerald-500/10 shadow-[0_0_40px_rgba(16,185,129,0.35)]">
      <Check size={40} strokeWidth={2.5} className="text-emerald-400" />
    </div>
  );
}
