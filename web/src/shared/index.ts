import './base.css';

export { ACCENT_COLOR, BRAND_ASSETS, DEFAULT_BRANDING, type Branding } from './branding';
export { CLOUD_DOMAIN, LOCAL_ERP_LOGIN, LOCAL_ERP_URL, PRODUCT_LINE } from './settings';
export { wakeMotion, watchMotion } from './motion';
export { tenantNameFromUrl } from './tenant';
export { windowControls, type WindowControls } from './windowControls';
export { isDesktopShell } from '../bridge';
