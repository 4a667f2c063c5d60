import { appWindow, isDesktopShell } from '../bridge';

export interface WindowControls {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
}

const inert: WindowControls = {
  minimize: async () => undefined,
  toggleMaximize: async () => undefined,
  close: async () => undefined,
};

const native: WindowControls = {
  minimize: () => appWindow.minimize(),
  toggleMaximize: () => appWindow.toggleMaximize(),
  close: () => appWindow.close(),
};

function chooseControls(): WindowControls {
  try {
    return isDesktopShell() ? native : inert;
  } catch {
    return inert;
  }
}

/** Window buttons of the page's own window; without effect in a plain browser. */
export const windowControls: WindowControls = chooseControls();
