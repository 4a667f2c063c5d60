import { useEffect, useState } from 'react';
import { windowControls } from '../shared';
import { detectInstall, installApp, launchApp, loadBootState, pickFolder, uninstallApp } from './host';
import {
  PROGRESS_STEPS,
  RESULT_PAUSE_MS,
  DONE_TEXT,
  UNINSTALL_STEPS,
  simulateProgress,
  sleep,
  type StopFlag,
} from './progress';
import {
  NOT_INSTALLED,
  readBootState,
  readInstallResult,
  readInstallState,
  type InstallOptions,
  type InstallResult,
  type InstallState,
  type UpdateInfo,
} from './records';
import {
  FALLBACK_INSTALL_DIR,
  errorText,
  firstView,
  installDirFromPick,
  viewAfterFailedInstall,
  type InstallMode,
  type SetupMode,
  type SetupView,
} from './rules';

export interface SetupWizardState {
  view: SetupView;
  options: InstallOptions;
  percent: number;
  stepText: string;
  mode: SetupMode;
  launchAfterFinish: boolean;
  error: string | null;
  installResult: InstallResult | null;
  busy: boolean;
  installed: InstallState | null;
  update: UpdateInfo | null;
  packageVersion: string;
}

export function useSetupWizard() {
  const [view, setView] = useState<SetupView>('boot');
  const [options, setOptions] = useState<InstallOptions>({
    desktopShortcut: true,
    startMenu: true,
    installDir: '',
  });
  const [percent, setPercent] = useState(0);
  const [stepText, setStepText] = useState('');
  const [mode, setMode] = useState<SetupMode>('install');
  const [launchAfterFinish, setLaunchAfterFinish] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [installResult, setInstallResult] = useState<InstallResult | null>(null);
  const [busy, setBusy] = useState(false);
  const [installed, setInstalled] = useState<InstallState | null>(null);
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [packageVersion, setPackageVersion] = useState('');

  useEffect(() => {
    let mounted = true;
    const fallBack = () => {
      setOptions((o) => (o.installDir ? o : { ...o, installDir: FALLBACK_INSTALL_DIR }));
      setView('welcome');
    };
    loadBootState().then(
      (answer) => {
        if (!mounted) return;
        const state = readBootState(answer);
        if (!state) return fallBack();
        setPackageVersion(state.packageVersion);
        setInstalled(state.installed);
        setUpdate(state.update);
        const dir = state.installed.installDir || state.defaultInstallDir;
        setOptions((o) => ({ ...o, installDir: dir }));
        setView(firstView(state));
      },
      () => {
        if (mounted) fallBack();
      },
    );
    return () => {
      mounted = false;
    };
  }, []);

  const showStep = (text: string, stepPercent?: number) => {
    setStepText(text);
    if (stepPercent !== undefined) setPercent(stepPercent);
  };

  const runSetupAction = async (runMode: InstallMode) => {
    const installedAtStart = installed;
    setError(null);
    setBusy(true);
    setMode(runMode);
    setView('progress');
    const stop: StopFlag = { stopped: false };
    const animation = simulateProgress(PROGRESS_STEPS[runMode], stop, showStep);
    try {
      const result = await installApp(options);
      stop.stopped = true;
      await animation;
      setPercent(100);
      setStepText(DONE_TEXT);
      setInstallResult(readInstallResult(result));
      try {
        const detected = readInstallState(await detectInstall());
        if (detected) setInstalled(detected);
      } catch {
        // The install itself succeeded; a failed detection changes nothing.
      }
      await sleep(RESULT_PAUSE_MS);
      setView('done');
    } catch (reason) {
      stop.stopped = true;
      await animation;
      setError(errorText(reason));
      setView(viewAfterFailedInstall(installedAtStart, update));
    } finally {
      setBusy(false);
    }
  };

  const runUninstall = async () => {
    setError(null);
    setBusy(true);
    setMode('uninstall');
    setView('uninstall-progress');
    const stop: StopFlag = { stopped: false };
    const animation = simulateProgress(UNINSTALL_STEPS, stop, showStep);
    try {
      await uninstallApp();
      stop.stopped = true;
      await animation;
      setPercent(100);
      setStepText(DONE_TEXT);
      setInstalled(NOT_INSTALLED);
      await sleep(RESULT_PAUSE_MS);
      setView('uninstall-done');
    } catch (reason) {
      stop.stopped = true;
      await animation;
      setError(errorText(reason));
      setView('uninstall-confirm');
    } finally {
      setBusy(false);
    }
  };

  const finishSetup = async () => {
    const exePath = installResult?.exePath;
    if (launchAfterFinish && exePath) {
      try {
        await launchApp(exePath);
      } catch {
        // The window closes either way; the installed program can be started by hand.
      }
    }
    void windowControls.close().catch(() => undefined);
  };

  const pickInstallDir = async () => {
    try {
      const dir = installDirFromPick(await pickFolder(options.installDir));
      if (dir !== null) setOptions((o) => ({ ...o, installDir: dir }));
    } catch (reason) {
      setError(errorText(reason));
    }
  };

  const state: SetupWizardState = {
    view,
    options,
    percent,
    stepText,
    mode,
    launchAfterFinish,
    error,
    installResult,
    busy,
    installed,
    update,
    packageVersion,
  };

  return {
    state,
    setView,
    setOptions,
    setLaunchAfterFinish,
    clearError: () => setError(null),
    runSetupAction,
    runUninstall,
    finishSetup,
    pickInstallDir,
  };
}
