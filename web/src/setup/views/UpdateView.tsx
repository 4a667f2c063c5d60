import { ArrowDown } from 'lucide-react';
import { BrandMark } from '../BrandMark';
import { ErrorBox, GhostButton, PrimaryButton } from '../controls';
import { BodyText, CenteredBody, ViewLayout } from '../layout';
import type { UpdateInfo } from '../records';

interface UpdateViewProps {
  update: UpdateInfo;
  busy: boolean;
  error: string | null;
  onOtherOptions: () => void;
  onUpdate: () => void;
}

export function UpdateView({ update, busy, error, onOtherOptions, onUpdate }: UpdateViewProps) {
  return (
    <ViewLayout
      heading="Neue Version verfügbar"
      subline={
        <>
          Installiert: <span className="text-zinc-300">v{update.current}</span> · Neu:{' '}
          <span className="text-emerald-400">v{update.available}</span>
        </>
      }
      spreadButtons
      buttons={
        <>
          <GhostButton onClick={onOtherOptions}>Andere Optionen</GhostButton>
          <PrimaryButton icon={ArrowDown} disabled={busy} onClick={onUpdate}>
            Jetzt aktualisieren
          </PrimaryButton>
        </>
      }
    >
      <CenteredBody>
        <BrandMark />
        <BodyText width="wide">
          Es gibt ein Update für Calvex Desktop. Mit einem Klick wird die neue Version an denselben Ort installiert.
        </BodyText>
        <ErrorBox text={error} wide />
      </CenteredBody>
    </ViewLayout>
  );
}
