import { invoke } from './core';

export interface FolderPickerOptions {
  title?: string;
  defaultPath?: string;
}

/** Native folder picker; resolves with the chosen folder, or null when cancelled. */
export async function openFolderPicker(options: FolderPickerOptions = {}): Promise<string | null> {
  const picked = await invoke<string | string[] | null>('plugin:dialog|open', {
    options: { directory: true, multiple: false, ...options },
  });
  if (Array.isArray(picked)) return picked[0] ?? null;
  return picked ?? null;
}
