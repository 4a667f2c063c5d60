import { ArrowRight } from 'lucide-react';
import { PrimaryButton, SuccessCircle } from '../controls';
import { BodyText, CenteredBody, ViewLayout } from '../layout';

export function UninstallDoneView({ onFinish }: { onFinish: () => void }) {
  return (
    <ViewLayout
      heading="Deinstallation abgeschlossen"
      buttons={
        <PrimaryButton icon={ArrowRight} onClick={onFinish}>
          Fertigstellen
        </PrimaryButton>
      }
    >
      <CenteredBody>
        <SuccessCircle />
        <BodyText width="narrow">Calvex Desktop wurde vom Computer entfernt.</BodyText>
      </CenteredBody>
    </ViewLayout>
  );
}
