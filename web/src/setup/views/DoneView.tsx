import { ArrowRight } from 'lucide-react';
import { CheckRow, PrimaryButton, SuccessCircle } from '../controls';
import { BodyText, CenteredBody, ViewLayout } from '../layout';

interface DoneViewProps {
  heading: string;
  launch: boolean;
  onLaunchChange: (launch: boolean) => void;
  onFinish: () => void;
}

export function DoneView({ heading, launch, onLaunchChange, onFinish }: DoneViewProps) {
  return (
    <ViewLayout
      heading={heading}
      buttons={
        <PrimaryButton icon={ArrowRight} onClick={onFinish}>
          Fertigstellen
        </PrimaryButton>
      }
    >
      <CenteredBody>
        <SuccessCircle />
        <BodyText width="narrow">Calvex Desktop wurde auf deinem Computer eingerichtet und ist startklar.</BodyText>
        <CheckRow checked={launch} onChange={onLaunchChange}>
          Calvex jetzt starten
        </CheckRow>
      </CenteredBody>
    </ViewLayout>
  );
}
