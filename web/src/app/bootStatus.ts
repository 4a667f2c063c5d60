import { LOCAL_ERP_URL } from '../shared';

/** The local ERP starter's status, as the host reports it. */
export interface ErpBootStatus {
  ready: boolean;
  instanceUrl: string;
  managedByApp: boolean;
  message: string;
  error: string | null;
}

function thinStatus(instanceUrl: string, message: string): ErpBootStatus {
  return { ready: true, instanceUrl, managedByApp: false, message, error: null };
}

export const DESKTOP_INITIAL_STATUS = thinStatus('', 'Calvex Desktop — thin client.');
export const PREVIEW_INITIAL_STATUS = thinStatus('', 'Browser-Vorschau — Instanz manuell verbinden.');
export const PREVIEW_STATUS = thinStatus(LOCAL_ERP_URL, 'Browser-Vorschau — Instanz manuell verbinden.');
export const FALLBACK_STATUS = thinStatus('', 'Thin client bereit.');

type RawStatus = Record<string, unknown>;

const present = (value: unknown) => value !== undefined && value !== null;

/** Accepts camelCase and snake_case field names. Throws for a missing object. */
export function normalizeBootStatus(raw: unknown): ErpBootStatus {
  if (raw === null || raw === undefined) throw new TypeError('boot status missing');
  const x = raw as RawStatus;
  const instanceUrl = present(x.instanceUrl) ? x.instanceUrl : present(x.instance_url) ? x.instance_url : '';
  const managedByApp = present(x.managedByApp) ? x.managedByApp : x.managed_by_app;
  return {
    ready: Boolean(x.ready),
    instanceUrl: String(instanceUrl),
    managedByApp: Boolean(managedByApp),
    message: present(x.message) ? String(x.message) : '',
    error: present(x.error) ? String(x.error) : null,
  };
}

/** The boot view takes over only while the app itself is starting a local ERP. */
export function isBooting(status: ErpBootStatus): boolean {
  return status.managedByApp && !status.ready;
}
