import { describe, expect, it } from 'vitest';
import type { BootState } from '../../src/setup/records';
import {
  doneHeading,
  errorText,
  firstView,
  installDirFromPick,
  progressHeading,
  viewAfterFailedInstall,
  windowTitle,
  type SetupView,
} from '../../src/setup/rules';
import { NOT_INSTALLED } from '../../src/setup/records';

const installedAt = (dir: string) => ({
  installed: true,
  installDir: dir,
  version: '1.0.0',
  exePath: `${dir}\\Calvex Desktop.exe`,
  setupPath: null,
  machineWide: true,
});

function bootState(installed: boolean, uninstall: boolean, maintain: boolean, updateAvailable: boolean): BootState {
  return {
    defaultInstallDir: 'C:\\Program Files\\Calvex',
    packageVersion: '1.1.0',
    cli: { uninstall, maintain },
    installed: installed ? installedAt('D:\\Apps\\Calvex') : NOT_INSTALLED,
    update: { current: '1.0.0', available: '1.1.0', updateAvailable, source: 'package' },
  };
}

describe('first view', () => {
  it.each<[boolean, boolean, boolean, boolean, SetupView]>([
    [false, false, false, false, 'welcome'],
    [false, true, false, false, 'welcome'],
    [false, true, true, true, 'welcome'],
    [true, true, false, false, 'uninstall-confirm'],
    [true, true, true, true, 'uninstall-confirm'],
    [true, false, false, true, 'update'],
    [true, false, true, true, 'maintain'],
    [true, false, true, false, 'maintain'],
    [true, false, false, false, 'maintain'],
  ])('installed %s, uninstall %s, maintain %s, update %s -> %s', (inst, uninstall, maintain, update, view) => {
    expect(firstView(bootState(inst, uninstall, maintain, update))).toBe(view);
  });
});

describe('view after a failed install run', () => {
  const update = (updateAvailable: boolean) => ({ current: '1.0.0', available: '1.2.0', updateAvailable, source: 'remote' });
  it.each<[string, Parameters<typeof viewAfterFailedInstall>, SetupView]>([
    ['fresh install', [NOT_INSTALLED, update(true)], 'options'],
    ['start fell back', [null, null], 'options'],
    ['existing, update due', [installedAt('C:\\X\\Calvex'), update(true)], 'update'],
    ['existing, no update', [installedAt('C:\\X\\Calvex'), update(false)], 'maintain'],
    ['existing, no update record', [installedAt('C:\\X\\Calvex'), null], 'maintain'],
  ])('%s', (_, args, view) => {
    expect(viewAfterFailedInstall(...args)).toBe(view);
  });
});

describe('picked install folder', () => {
  it.each<[unknown, string | null]>([
    ['D:\\Tools\\', 'D:\\Tools\\Calvex'],
    ['D:\\Tools\\CALVEX', 'D:\\Tools\\CALVEX'],
    ['E:\\', 'E:\\Calvex'],
    ['D:\\Apps\\calvex\\', 'D:\\Apps\\calvex'],
    ['D:\\Apps', 'D:\\Apps\\Calvex'],
    ['D:\\Apps\\Calvex\\\\//', 'D:\\Apps\\Calvex'],
    ['/home/user/calvex/', '/home/user/calvex'],
    ['D:\\MyCalvex', 'D:\\MyCalvex\\Calvex'],
    [null, null],
    ['', null],
    [['D:\\A', 'D:\\B'], null],
    [42, null],
  ])('%j -> %j', (answer, dir) => {
    expect(installDirFromPick(answer)).toBe(dir);
  });
});

describe('window title', () => {
  it.each<[SetupView, string]>([
    ['boot', 'Calvex Desktop Setup'],
    ['welcome', 'Calvex Desktop Setup'],
    ['options', 'Calvex Desktop Setup'],
    ['progress', 'Calvex Desktop Setup'],
    ['done', 'Calvex Desktop Setup'],
    ['maintain', 'Calvex Desktop Wartung'],
    ['update', 'Calvex Desktop Wartung'],
    ['uninstall-confirm', 'Calvex Desktop deinstallieren'],
    ['uninstall-progress', 'Calvex Desktop deinstallieren'],
    ['uninstall-done', 'Calvex Desktop deinstallieren'],
  ])('%s -> %s', (view, title) => {
    expect(windowTitle(view)).toBe(title);
  });
});

describe('headings by mode', () => {
  it.each([
    ['install', 'Calvex wird installiert…', 'Installation erfolgreich abgeschlossen!'],
    ['update', 'Calvex wird aktualisiert…', 'Update erfolgreich!'],
    ['repair', 'Calvex wird repariert…', 'Reparatur abgeschlossen!'],
    ['reinstall', 'Calvex wird neu installiert…', 'Neuinstallation abgeschlossen!'],
  ] as const)('%s', (mode, progress, done) => {
    expect(progressHeading(mode)).toBe(progress);
    expect(doneHeading(mode)).toBe(done);
  });
});

describe('error text of a rejected call', () => {
  it.each<[unknown, string]>([
    ['Installation fehlgeschlagen: Zugriff verweigert', 'Installation fehlgeschlagen: Zugriff verweigert'],
    [new Error('Netzwerk weg'), 'Netzwerk weg'],
    [{ message: 'state not managed' }, 'state not managed'],
    [404, '404'],
  ])('%j', (reason, text) => {
    expect(errorText(reason)).toBe(text);
  });
});
