import { windowControls } from '../shared';
import { SetupTitleBar } from './SetupTitleBar';
import { useSetupWizard } from './useSetupWizard';
import { doneHeading, progressHeading, windowTitle } from './rules';
import { BootView } from './views/BootView';
import { DoneView } from './views/DoneView';
import { MaintainView } from './views/MaintainView';
import { OptionsView } from './views/OptionsView';
import { ProgressView } from './views/ProgressView';
import { UninstallConfirmView } from './views/UninstallConfirmView';
import { UninstallDoneView } from './views/UninstallDoneView';
import { UpdateView } from './views/UpdateView';
import { WelcomeView } from './views/WelcomeView';

const closeWindow = () => {
  void windowControls.close().catch(() => undefined);
};

export function SetupWizard() {
  const wizard = useSetupWizard();
  const { state, setView } = wizard;
  return (
    <div className="setup-shell flex h-full flex-col overflow-hidden text-zinc-200" data-view={state.view}>
      <SetupTitleBar title={windowTitle(state.view)} />
      {renderView()}
    </div>
  );

  function renderView() {
    switch (state.view) {
      case 'boot':
        return <BootView />;
      case 'welcome':
        return <WelcomeView onCancel={closeWindow} onNext={() => setView('options')} />;
      case 'options':
        return (
          <OptionsView
            options={state.options}
            busy={state.busy}
            error={state.error}
            onChange={wizard.setOptions}
            onPickFolder={() => void wizard.pickInstallDir()}
            onBack={() => setView('welcome')}
            onInstall={() => void wizard.runSetupAction('install')}
          />
        );
      case 'progress':
        return (
          <ProgressView
            heading={progressHeading(state.mode)}
            stepText={state.stepText}
            percent={state.percent}
            note="Gleich geschafft. Die App wird für deinen Desktop optimiert."
          />
        );
      case 'done':
        return (
          <DoneView
            heading={doneHeading(state.mode)}
            launch={state.launchAfterFinish}
            onLaunchChange={wizard.setLaunchAfterFinish}
            onFinish={() => void wizard.finishSetup()}
          />
        );
      case 'update':
        // Only reachable with an update record; without one the maintenance view stands in.
        if (state.update)
          return (
            <UpdateView
              update={state.update}
              busy={state.busy}
              error={state.error}
              onOtherOptions={() => setView('maintain')}
              onUpdate={() => void wizard.runSetupAction('update')}
            />
          );
        return renderMaintain();
      case 'maintain':
        return renderMaintain();
      case 'uninstall-confirm':
        return (
          <UninstallConfirmView
            installDir={state.installed?.installDir ?? null}
            busy={state.busy}
            error={state.error}
            onCancel={() => setView(state.installed?.installed ? 'maintain' : 'welcome')}
            onUninstall={() => void wizard.runUninstall()}
          />
        );
      case 'uninstall-progress':
        return (
          <ProgressView
            danger
            heading="Calvex wird entfernt…"
            stepText={state.stepText}
            percent={state.percent}
            note="Gleich geschafft. Danach ist Calvex Desktop nicht mehr installiert."
          />
        );
      case 'uninstall-done':
        return <UninstallDoneView onFinish={closeWindow} />;
    }
  }

  function renderMaintain() {
    return (
      <MaintainView
        installed={state.installed}
        packageVersion={state.packageVersion}
        busy={state.busy}
        error={state.error}
        onRepair={() => void wizard.runSetupAction('repair')}
        onReinstall={() => void wizard.runSetupAction('reinstall')}
        onUninstall={() => {
          wizard.clearError();
          setView('uninstall-confirm');
        }}
        onClose={closeWindow}
      />
    );
  }
}
