import { RefreshCw } from 'lucide-react';

export function BootView() {
  return (
    <main className="flex flex-1 flex-col items-center justify-center gap-3">
      <RefreshCw size={20} className="animate-spin text-emerald-400" />
      <p className="text-sm text-zinc-500">Prüfe Installation…</p>
    </main>
  );
}
