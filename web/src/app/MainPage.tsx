import { useCallback, useEffect, useLayoutEffect, useState } from 'react';
import { DEFAULT_BRANDING, tenantNameFromUrl, type Branding } from '../shared';
import { normalizeInstanceUrl } from './address';
import { BootScreen } from './BootScreen';
import { isBooting } from './bootStatus';
import { ConnectScreen } from './connect/ConnectScreen';
import { clearSignInKeys, forgetInstanceUrl, getBranding, readInstanceUrl, storeInstanceUrl } from './gateway';
import { AppShell } from './shell/AppShell';
import { useErpBootStatus } from './useErpBootStatus';

function brandingFrom(answer: unknown, origin: string): Branding {
  const fields = (answer ?? {}) as { name?: unknown; logoUrl?: unknown };
  const name = typeof fields.name === 'string' && fields.name !== '' ? fields.name : tenantNameFromUrl(origin);
  const logoUrl = typeof fields.logoUrl === 'string' ? fields.logoUrl : null;
  return { name, logoUrl };
}

// Reads the stored address once; a stored value is kept in its normalised form.
function restoreInstance(): string {
  const stored = readInstanceUrl();
  if (!stored) return '';
  const origin = normalizeInstanceUrl(stored);
  if (origin !== '' && origin !== stored) storeInstanceUrl(origin);
  return origin;
}

/** The application page: boot, connect or application view. */
export function MainPage() {
  const status = useErpBootStatus();
  const [instance, setInstance] = useState<string | null>(null);
  const [branding, setBranding] = useState<Branding>(DEFAULT_BRANDING);
  const [initialUrl, setInitialUrl] = useState('');
  const [hydrated, setHydrated] = useState(false);

  // Before the first paint: the boot view is replaced by the view chosen in
  // the same frame instead of being painted for a frame of its own, and the
  // application view's frame is requested without waiting for that paint.
  useLayoutEffect(() => {
    let origin = '';
    try {
      origin = restoreInstance();
    } catch {
      // storage unavailable: start without an instance
    }
    setInstance(origin === '' ? null : origin);
    setInitialUrl(origin);
    setHydrated(true);
  }, []);

  useEffect(() => {
    if (instance === null) {
      setBranding(DEFAULT_BRANDING);
      return;
    }
    let current = true;
    getBranding().then(
      (answer) => current && setBranding(brandingFrom(answer, instance)),
      () => current && setBranding({ name: tenantNameFromUrl(instance), logoUrl: null }),
    );
    return () => {
      current = false;
    };
  }, [instance]);

  const connect = useCallback((origin: string) => {
    setInstance(origin);
    setInitialUrl(origin);
    clearSignInKeys();
  }, []);

  const disconnect = useCallback(() => {
    clearSignInKeys();
    forgetInstanceUrl();
    setInstance(null);
    setBranding(DEFAULT_BRANDING);
    setInitialUrl('');
  }, []);

  if (!hydrated || isBooting(status)) {
    return <BootScreen message={status.message} error={status.error} />;
  }
  if (instance !== null) {
    return <AppShell instanceUrl={instance} tenantName={branding.name} onDisconnect={disconnect} />;
  }
  return <ConnectScreen initialUrl={initialUrl} onConnected={connect} />;
}
