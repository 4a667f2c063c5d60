// The records the host answers the setup commands with (JSON, camelCase keys).

export interface InstallState {
  installed: boolean;
  installDir: string | null;
  version: string | null;
  exePath: string | null;
  setupPath: string | null;
  machineWide: boolean;
}

export interface UpdateInfo {
  current: string;
  available: string;
  updateAvailable: boolean;
  source: string;
}

export interface CliMode {
  uninstall: boolean;
  maintain: boolean;
}

export interface BootState {
  defaultInstallDir: string;
  packageVersion: string;
  cli: CliMode;
  installed: InstallState;
  update: UpdateInfo;
}

export interface InstallResult {
  exePath: string;
  installDir: string;
}

export interface InstallOptions {
  desktopShortcut: boolean;
  startMenu: boolean;
  installDir: string;
}

export const NOT_INSTALLED: InstallState = {
  installed: false,
  installDir: null,
  version: null,
  exePath: null,
  setupPath: null,
  machineWide: false,
};

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const isTextOrNull = (value: unknown): value is string | null =>
  typeof value === 'string' || value === null;

// The fields the page reads must be there with the right type; anything else
// counts as a failed start, so the wizard falls back to a fresh install.
export function readInstallState(value: unknown): InstallState | null {
  if (!isObject(value) || typeof value.installed !== 'boolean') return null;
  const { installDir = null, version = null, exePath = null, setupPath = null } = value;
  if (![installDir, version, exePath, setupPath].every(isTextOrNull)) return null;
  return {
    installed: value.installed,
    installDir: installDir as string | null,
    version: version as string | null,
    exePath: exePath as string | null,
    setupPath: setupPath as string | null,
    machineWide: value.machineWide === true,
  };
}

function readUpdateInfo(value: unknown): UpdateInfo | null {
  if (!isObject(value) || typeof value.updateAvailable !== 'boolean') return null;
  if (typeof value.current !== 'string' || typeof value.available !== 'string') return null;
  return {
    current: value.current,
    available: value.available,
    updateAvailable: value.updateAvailable,
    source: typeof value.source === 'string' ? value.source : '',
  };
}

function readCliMode(value: unknown): CliMode | null {
  if (!isObject(value)) return null;
  if (typeof value.uninstall !== 'boolean' || typeof value.maintain !== 'boolean') return null;
  return { uninstall: value.uninstall, maintain: value.maintain };
}

export function readBootState(value: unknown): BootState | null {
  if (!isObject(value)) return null;
  const { defaultInstallDir, packageVersion } = value;
  if (typeof defaultInstallDir !== 'string' || typeof packageVersion !== 'string') return null;
  const cli = readCliMode(value.cli);
  const installed = readInstallState(value.installed);
  const update = readUpdateInfo(value.update);
  if (!cli || !installed || !update) return null;
  return { defaultInstallDir, packageVersion, cli, installed, update };
}

export function readInstallResult(value: unknown): InstallResult | null {
  if (!isObject(value)) return null;
  return {
    exePath: typeof value.exePath === 'string' ? value.exePath : '',
    installDir: typeof value.installDir === 'string' ? value.installDir : '',
  };
}
