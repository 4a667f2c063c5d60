import { ArrowDown, Folder } from 'lucide-react';
import type { InstallOptions } from '../records';
import { CheckRow, ErrorBox, GhostButton, PrimaryButton } from '../controls';
import { ViewLayout } from '../layout';
import { FALLBACK_INSTALL_DIR } from '../rules';

interface OptionsViewProps {
  options: InstallOptions;
  busy: boolean;
  error: string | null;
  onChange: (options: InstallOptions) => void;
  onPickFolder: () => void;
  onBack: () => void;
  onInstall: () => void;
}

export function OptionsView({ options, busy, error, onChange, onPickFolder, onBack, onInstall }: OptionsViewProps) {
  return (
    <ViewLayout
      headingSize="large"
      heading="Installations-Optionen"
      subline="Wähle aus, wo Calvex verknüpft werden soll:"
      buttons={
        <>
          <GhostButton onClick={onBack}>Zurück</GhostButton>
          <PrimaryButton icon={ArrowDown} disabled={!options.installDir || busy} onClick={onInstall}>
            Installieren
          </PrimaryButton>
        </>
      }
    >
      <div className="mx-auto mt-8 flex w-full max-w-[28rem] flex-col gap-5">
        <CheckRow checked={options.desktopShortcut} onChange={(desktopShortcut) => onChange({ ...options, desktopShortcut })}>
          Desktop-Verknüpfung erstellen
        </CheckRow>
        <CheckRow checked={options.startMenu} onChange={(startMenu) => onChange({ ...options, startMenu })}>
          Im Startmenü registrieren
        </CheckRow>
        <div className="mt-2">
          <label htmlFor="setup-install-dir" className="mb-2 block text-xs font-medium text-zinc-500">
            Installationsordner
          </label>
          <div className="flex gap-2">
            <input
              id="setup-install-dir"
              readOnly
              value={options.installDir}
              className="h-11 min-w-0 flex-1 rounded-xl border border-zinc-800 bg-zinc-950 px-3 font-mono text-xs text-zinc-300 outline-none"
            />
            <button
              type="button"
              title="Ordner wählen"
              onClick={onPickFolder}
              className="group inline-flex h-11 shrink-0 items-center gap-2 rounded-xl border border-zinc-800 bg-zinc-950 px-3 text-xs font-medium text-zinc-300 transition-colors hover:border-emerald-500/40 hover:text-emerald-200"
            >
              <Folder size={16} strokeWidth={1.75} className="text-emerald-400" />
              Ändern
            </button>
          </div>
          <p className="mt-2 text-[11px] leading-relaxed text-zinc-600">
            Standard: <span className="text-zinc-500">{FALLBACK_INSTALL_DIR}</span> · Unter Program Files erscheint ggf.
            eine Windows-Sicherheitsabfrage (UAC).
          </p>
        </div>
        <ErrorBox text={error} />
      </div>
    </ViewLayout>
  );
}
