import type { BootState, InstallState, UpdateInfo } from './records';

export type SetupView =
  | 'boot'
  | 'welcome'
  | 'options'
  | 'progress'
  | 'done'
  | 'update'
  | 'maintain'
  | 'uninstall-confirm'
  | 'uninstall-progress'
  | 'uninstall-done';

export type InstallMode = 'install' | 'repair' | 'reinstall' | 'update';
export type SetupMode = InstallMode | 'uninstall';

export const FALLBACK_INSTALL_DIR = 'C:\\Program Files\\Calvex';

export function firstView(state: BootState): SetupView {
  if (!state.installed.installed) return 'welcome';
  if (state.cli.uninstall) return 'uninstall-confirm';
  if (!state.cli.maintain && state.update.updateAvailable) return 'update';
  return 'maintain';
}

// Where a failed install run leaves the user: back where it was started.
export function viewAfterFailedInstall(
  installed: InstallState | null,
  update: UpdateInfo | null,
): SetupView {
  if (installed?.installed) return update?.updateAvailable ? 'update' : 'maintain';
  return 'options';
}

export function windowTitle(view: SetupView): string {
  if (view.startsWith('uninstall')) return 'Calvex Desktop deinstallieren';
  if (view === 'maintain' || view === 'update') return 'Calvex Desktop Wartung';
  return 'Calvex Desktop Setup';
}

export function progressHeading(mode: SetupMode): string {
  switch (mode) {
    case 'update':
      return 'Calvex wird aktualisiert…';
    case 'repair':
      return 'Calvex wird repariert…';
    case 'reinstall':
      return 'Calvex wird neu installiert…';
    default:
      return 'Calvex wird installiert…';
  }
}

export function doneHeading(mode: SetupMode): string {
  switch (mode) {
    case 'update':
      return 'Update erfolgreich!';
    case 'repair':
      return 'Reparatur abgeschlossen!';
    case 'reinstall':
      return 'Neuinstallation abgeschlossen!';
    default:
      return 'Installation erfolgreich abgeschlossen!';
  }
}

// A folder picked by the user always ends in the product folder, so that a
// drive root or a shared tools folder is never filled (or later removed) whole.
export function installDirFromPick(answer: unknown): string | null {
  if (typeof answer !== 'string' || answer === '') return null;
  const folder = answer.replace(/[\\/]+$/, '');
  const lower = folder.toLowerCase();
  if (lower.endsWith('\\calvex') || lower.endsWith('/calvex')) return folder;
  return `${folder}\\Calvex`;
}

// A rejected call carries the host's German text as a plain string.
export function errorText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  if (typeof reason === 'string') return reason;
  if (typeof reason === 'object' && reason !== null && 'message' in reason) {
    const { message } = reason as { message: unknown };
    if (typeof message === 'string') return message;
  }
  return String(reason);
}
