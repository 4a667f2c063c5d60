import { invoke } from './core';

export interface FolderPickerOptions {
  title?: string;
  defaultPath?: string;
}

/**
 * Native folder picker; resolves with the chosen folder, or null when cancelled.
 * Only a non-empty text counts as a choice: a list (the picker's multiple-selection
 * form, never asked for here) or any other value is treated like a cancel.
 */
export async function openFolderPicker(options: FolderPickerOptions = {}): Promise<string | null> {
  const picked = await invoke<unknown>('plugin:dialog|open', {
    options: { directory: true, multiple: false, ...options },
  });
  return typeof picked === 'string' && picked !== '' ? picked : null;
}
