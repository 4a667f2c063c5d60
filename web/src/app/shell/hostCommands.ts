import { invoke } from '../../bridge';

// Shown until the host answers; equals the project version in CMakeLists.txt (a test checks).
export const PACKAGE_VERSION = '1.1.0';

/** The host's update information; the page reads current, available and updateAvailable. */
export interface UpdateInfo {
  current: string;
  available: string;
  updateAvailable: boolean;
  source?: string;
}

export const packageVersion = () => invoke<string>('setup_package_version');
export const checkUpdate = () => invoke<UpdateInfo>('setup_check_update');
export const launchSetup = () => invoke<void>('setup_launch_setup');
