import type { InstallMode } from './rules';

// Cosmetic step texts: they do not follow what the host is doing.
export const PROGRESS_STEPS: Record<InstallMode, readonly string[]> = {
  install: [
    'Prüfe Installationspfad…',
    'Kopiere Anwendungsdateien…',
    'Richte App-Umgebung ein…',
    'Erstelle Verknüpfungen…',
    'Registriere Desktop-App…',
  ],
  repair: [
    'Prüfe Installation…',
    'Stelle fehlende Dateien wieder her…',
    'Aktualisiere Verknüpfungen…',
    'Prüfe Registry…',
    'Reparatur abschließen…',
  ],
  reinstall: [
    'Bereite Neuinstallation vor…',
    'Kopiere Anwendungsdateien…',
    'Schreibe Konfiguration…',
    'Erstelle Verknüpfungen…',
    'Registriere Desktop-App…',
  ],
  update: [
    'Prüfe Update…',
    'Kopiere neue Version…',
    'Aktualisiere Dateien…',
    'Aktualisiere Verknüpfungen…',
    'Registriere neue Version…',
  ],
};

export const UNINSTALL_STEPS: readonly string[] = [
  'Beende laufende Prozesse…',
  'Entferne Verknüpfungen…',
  'Lösche Registry-Einträge…',
  'Entferne Programmordner…',
];

const STEP_PERCENTS = [12, 28, 48, 68, 86];
const PERCENT_BEYOND_FIFTH = 90;
const STEP_MS = 450;
const WAIT_MS = 500;

export const DONE_TEXT = 'Fertig.';
export const RESULT_PAUSE_MS = 250;

export interface StopFlag {
  stopped: boolean;
}

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Walks through the steps while the host works, then keeps saying "bitte
// warten" until the run sets the flag. The flag is read only between waits.
export async function simulateProgress(
  steps: readonly string[],
  stop: StopFlag,
  show: (text: string, percent?: number) => void,
): Promise<void> {
  for (const [index, step] of steps.entries()) {
    if (stop.stopped) return;
    show(step, STEP_PERCENTS[index] ?? PERCENT_BEYOND_FIFTH);
    await sleep(STEP_MS);
  }
  const waiting = `${steps.at(-1) ?? 'Arbeite…'} bitte warten…`;
  while (!stop.stopped) {
    show(waiting);
    await sleep(WAIT_MS);
  }
}
