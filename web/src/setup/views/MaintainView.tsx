import { RotateCcw, Trash2, Wrench } from 'lucide-react';
import { ActionTile } from '../ActionTile';
import { ErrorBox, GhostButton } from '../controls';
import { ViewLayout } from '../layout';
import type { InstallState } from '../records';

interface MaintainViewProps {
  installed: InstallState | null;
  packageVersion: string;
  busy: boolean;
  error: string | null;
  onRepair: () => void;
  onReinstall: () => void;
  onUninstall: () => void;
  onClose: () => void;
}

export function MaintainView(props: MaintainViewProps) {
  const { installed, packageVersion, busy, error } = props;
  const version = installed?.version || packageVersion;
  const folder = installed?.installDir;
  return (
    <ViewLayout
      heading="Calvex ist bereits installiert"
      subline={
        <>
          Version {version}
          {folder && (
            <>
              {' · '}
              <span className="font-mono text-[11px] text-zinc-600">{folder}</span>
            </>
          )}
        </>
      }
      buttons={<GhostButton onClick={props.onClose}>Schließen</GhostButton>}
    >
      <div className="mx-auto mt-6 flex w-full max-w-[28rem] flex-col gap-3">
        <ActionTile
          icon={Wrench}
          title="Reparieren"
          description="Fehlende Dateien und Verknüpfungen wiederherstellen."
          disabled={busy}
          onClick={props.onRepair}
        />
        <ActionTile
          icon={RotateCcw}
          title="Neu installieren"
          description="Aktuelle Version erneut über denselben Ordner legen."
          disabled={busy}
          onClick={props.onReinstall}
        />
        <ActionTile
          icon={Trash2}
          title="Deinstallieren"
          description="Calvex Desktop vollständig vom Computer entfernen."
          danger
          disabled={busy}
          onClick={props.onUninstall}
        />
        <ErrorBox text={error} />
      </div>
    </ViewLayout>
  );
}
