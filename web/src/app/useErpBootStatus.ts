import { useEffect, useState } from 'react';
import { invoke, isDesktopShell, listen, type UnlistenFn } from '../bridge';
import {
  DESKTOP_INITIAL_STATUS,
  FALLBACK_STATUS,
  PREVIEW_INITIAL_STATUS,
  PREVIEW_STATUS,
  normalizeBootStatus,
  type ErpBootStatus,
} from './bootStatus';

export const ERP_BOOT_EVENT = 'erp-boot';

/** The local ERP starter's status: the command's answer, then each `erp-boot` event. */
export function useErpBootStatus(): ErpBootStatus {
  const [status, setStatus] = useState<ErpBootStatus>(() =>
    isDesktopShell() ? DESKTOP_INITIAL_STATUS : PREVIEW_INITIAL_STATUS,
  );

  useEffect(() => {
    if (!isDesktopShell()) {
      setStatus(PREVIEW_STATUS);
      return;
    }
    let active = true;
    let unlisten: UnlistenFn | null = null;

    (async () => {
      try {
        const answer = await invoke('get_erp_boot_status');
        if (!active) return;
        setStatus(normalizeBootStatus(answer));
        const stop = await listen(ERP_BOOT_EVENT, (message) => {
          // An event without payload leaves the status as it is.
          if (!active || message.payload == null) return;
          setStatus(normalizeBootStatus(message.payload));
        });
        if (active) unlisten = stop;
        else stop();
      } catch {
        if (active) setStatus(FALLBACK_STATUS);
      }
    })();

    return () => {
      active = false;
      unlisten?.();
    };
  }, []);

  return status;
}
