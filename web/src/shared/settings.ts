// Product settings that belong to the deployment rather than to the code.

/** The product line the ERP belongs to; shown in the connect view and the page description. */
export const PRODUCT_LINE = 'ERP';

/** Domain under which the cloud instances live; the connect form's examples use it. */
export const CLOUD_DOMAIN = 'calvex.cloud';

/** Address of the locally started ERP server. */
export const LOCAL_ERP_URL = 'http://127.0.0.1:3000';

/**
 * Sign-in of the local ERP's initial administrator, shown as help in the boot view.
 * It is the local ERP's documented first login, not a credential of this program.
 */
export const LOCAL_ERP_LOGIN = {
  email: 'admin@calvex.local',
  password: 'admin',
} as const;
