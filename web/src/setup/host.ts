// The setup page's calls to the host, all through the page bridge.
import { invoke, openFolderPicker } from '../bridge';
import type { InstallOptions } from './records';

export const loadBootState = () => invoke<unknown>('setup_boot_state');

export const installApp = (options: InstallOptions) =>
  invoke<unknown>('setup_install', {
    desktopShortcut: options.desktopShortcut,
    startMenu: options.startMenu,
    installDir: options.installDir,
  });

export const detectInstall = () => invoke<unknown>('setup_detect_install');

export const uninstallApp = () => invoke<unknown>('setup_uninstall');

export const launchApp = (exePath: string) => invoke<unknown>('setup_launch', { exePath });

export const PICKER_TITLE = 'Installationsordner wählen';

// Resolves with the chosen folder, or null when the user cancelled.
export const pickFolder = (currentDir: string) =>
  openFolderPicker({
    title: PICKER_TITLE,
    ...(currentDir ? { defaultPath: currentDir } : {}),
  });
