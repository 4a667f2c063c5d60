export { GatewayError, type GatewayErrorKind } from './GatewayError';
export { desktopFetch } from './desktopFetch';
export { withTimeout } from './timeout';
export {
  ACTION_TIMEOUT_MS,
  HEALTH_TIMEOUT_MS,
  callGateway,
  checkHealth,
  getBranding,
  postJson,
  verifyInstance,
  type GatewayAction,
  type GatewayRequest,
} from './client';
export { connectErrorMessage, gatewayErrorText } from './messages';
export {
  STORAGE_KEYS,
  clearSignInKeys,
  forgetInstanceUrl,
  readInstanceUrl,
  storeInstanceUrl,
} from './storage';
