import { invoke, windowLabel } from './core';

function windowCommand<T = void>(operation: string): Promise<T> {
  return invoke<T>(`plugin:window|${operation}`, { label: windowLabel() });
}

export const minimize = () => windowCommand('minimize');
export const toggleMaximize = () => windowCommand('toggle_maximize');
export const close = () => windowCommand('close');
export const startDragging = () => windowCommand('start_dragging');
export const isMaximized = () => windowCommand<boolean>('is_maximized');
export const title = () => windowCommand<string>('title');
