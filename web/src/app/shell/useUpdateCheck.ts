import { useCallback, useEffect, useRef, useState } from 'react';
import { checkUpdate, launchSetup, packageVersion, PACKAGE_VERSION, type UpdateInfo } from './hostCommands';

const SETUP_NOT_FOUND = 'Setup nicht gefunden. Bitte Calvex Desktop Setup.exe erneut ausführen.';

function rejectionText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return failure == null ? '' : String(failure);
}

/** Version, update information and the banner's state of the application view. */
export function useUpdateCheck() {
  const [version, setVersion] = useState(PACKAGE_VERSION);
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [launching, setLaunching] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const checkForUpdates = useCallback(async (manual: boolean) => {
    const versionAnswer = packageVersion().catch(() => PACKAGE_VERSION);
    try {
      const [current, info] = await Promise.all([versionAnswer, checkUpdate()]);
      if (!mounted.current) return;
      setVersion(current);
      setUpdate(info);
      if (manual) {
        setDismissed(false);
        setNotice(
          info.updateAvailable
            ? `Version ${info.available} ist verfügbar.`
            : `Du bist auf dem neuesten Stand (v${info.current}).`,
        );
      }
    } catch {
      if (mounted.current && manual) setNotice('Update-Prüfung fehlgeschlagen.');
    }
  }, []);

  useEffect(() => {
    void checkForUpdates(false);
  }, [checkForUpdates]);

  const openSetup = useCallback(async () => {
    setLaunching(true);
    setNotice(null);
    try {
      await launchSetup();
      if (mounted.current) setNotice('Setup gestartet — dort kannst du aktualisieren.');
    } catch (failure) {
      if (mounted.current) setNotice(rejectionText(failure) || SETUP_NOT_FOUND);
    } finally {
      if (mounted.current) setLaunching(false);
    }
  }, []);

  const closeBanner = useCallback(() => {
    setDismissed(true);
    setNotice(null);
  }, []);

  return { version, update, dismissed, launching, notice, checkForUpdates, openSetup, closeBanner };
}
