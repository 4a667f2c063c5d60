import { invoke, isDesktopShell } from '../../bridge';

/**
 * `action` as the user's control runs it when it throws away the framed page (a reload,
 * a sign-out, a disconnect): first the host asks the page whether it may be left, and a
 * page with unsaved input may ask the user, as a browser does. "Bleiben" keeps everything
 * as it was; nothing of the action has happened yet. In a plain browser there is no host
 * to ask, and the action runs at once.
 */
export function afterLeaveQuestion(action: () => void): () => void {
  return () => {
    if (!isDesktopShell()) {
      action();
      return;
    }
    invoke<boolean>('may_leave_page').then(
      (mayLeave) => {
        if (mayLeave !== false) action();
      },
      // No page left to answer, or no host that can ask: what the user asked for goes on.
      () => action(),
    );
  };
}
