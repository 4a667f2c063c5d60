import iconUrl from './assets/calvex-icon.svg';
import logoTextUrl from './assets/calvex-logo-text.svg';

export interface Branding {
  name: string;
  logoUrl: string | null;
}

export const DEFAULT_BRANDING: Branding = { name: 'Calvex', logoUrl: null };

export const BRAND_ASSETS = {
  icon: iconUrl,
  logoText: logoTextUrl,
} as const;

export const ACCENT_COLOR = '#10b981';
