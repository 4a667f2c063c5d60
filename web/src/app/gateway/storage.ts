// The application page's browser-storage keys. Only the instance address is meant
// to survive a restart; the sign-in keys are cleared on every connect and disconnect.

export const STORAGE_KEYS = {
  instanceUrl: 'instanceUrl',
  desktopToken: 'desktopToken',
  desktopUserEmail: 'desktopUserEmail',
} as const;

export function readInstanceUrl(): string | null {
  return localStorage.getItem(STORAGE_KEYS.instanceUrl);
}

export function storeInstanceUrl(origin: string): void {
  localStorage.setItem(STORAGE_KEYS.instanceUrl, origin);
}

export function forgetInstanceUrl(): void {
  localStorage.removeItem(STORAGE_KEYS.instanceUrl);
}

export function readToken(): string | null {
  const token = localStorage.getItem(STORAGE_KEYS.desktopToken);
  return token ? token : null;
}

export function clearSignInKeys(): void {
  localStorage.removeItem(STORAGE_KEYS.desktopToken);
  localStorage.removeItem(STORAGE_KEYS.desktopUserEmail);
}
