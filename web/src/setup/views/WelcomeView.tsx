import { ArrowRight } from 'lucide-react';
import { BrandMark } from '../BrandMark';
import { GhostButton, PrimaryButton } from '../controls';
import { BodyText, CenteredBody, ViewLayout } from '../layout';

export function WelcomeView({ onCancel, onNext }: { onCancel: () => void; onNext: () => void }) {
  return (
    <ViewLayout
      headingSize="welcome"
      heading={
        <>
          Willkommen bei <span className="text-emerald-400">Calvex</span>
        </>
      }
      buttons={
        <>
          <GhostButton onClick={onCancel}>Abbrechen</GhostButton>
          <PrimaryButton icon={ArrowRight} onClick={onNext}>
            Weiter
          </PrimaryButton>
        </>
      }
    >
      <CenteredBody gap="wide">
        <BrandMark large />
        <BodyText width="wide">
          Bereit für die Installation? Calvex Desktop wird auf deinem System eingerichtet — schnell,
          leichtgewichtig und immer verbunden mit deiner Instanz.
        </BodyText>
      </CenteredBody>
    </ViewLayout>
  );
}
