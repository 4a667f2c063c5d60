import { Trash2 } from 'lucide-react';
import { ErrorBox, GhostButton } from '../controls';
import { BodyText, CenteredBody, ViewLayout } from '../layout';

interface UninstallConfirmViewProps {
  installDir: string | null;
  busy: boolean;
  error: string | null;
  onCancel: () => void;
  onUninstall: () => void;
}

export function UninstallConfirmView({ installDir, busy, error, onCancel, onUninstall }: UninstallConfirmViewProps) {
  return (
    <ViewLayout
      heading="Calvex deinstallieren?"
      subline="Die App, Verknüpfungen und Registry-Einträge werden entfernt."
      spreadButtons
      buttons={
        <>
          <GhostButton onClick={onCancel}>Abbrechen</GhostButton>
          <button
            type="button"
            disabled={busy}
            onClick={onUninstall}
            className="inline-flex h-10 items-center gap-2 rounded-full border border-red-500/60 bg-red-500/15 px-5 text-sm font-semibold text-red-100 transition-colors enabled:hover:bg-red-500/25 disabled:cursor-not-allowed disabled:opacity-[.45]"
          >
            <Trash2 size={16} strokeWidth={2} />
            Deinstallieren
          </button>
        </>
      }
    >
      <CenteredBody>
        <div className="flex h-20 w-20 items-center justify-center rounded-full border border-red-500/[.35] bg-red-500/10 shadow-[0_0_40px_rgba(239,68,68,0.25)]">
          <Trash2 size={36} strokeWidth={2} className="text-red-400" />
        </div>
        <BodyText width="narrow">
          {installDir ? `Ordner „${installDir}“ wird gelöscht.` : 'Die Installation wird vom System entfernt.'}
        </BodyText>
        <ErrorBox text={error} wide />
      </CenteredBody>
    </ViewLayout>
  );
}
