/** Display name of an instance: the first label of its host, as capitalised words. */
export function tenantNameFromUrl(address: string): string {
  let host: string;
  try {
    host = new URL(address).hostname;
  } catch {
    return 'Mandant';
  }
  const dot = host.indexOf('.');
  const label = dot === -1 ? host : host.slice(0, dot);
  return label
    .split('-')
    .filter((piece) => piece.length > 0)
    .map((piece) => piece.charAt(0).toUpperCase() + piece.slice(1).toLowerCase())
    .join(' ');
}
