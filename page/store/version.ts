/** Reads one version part the way people write them: leading digits count, anything else is 0. */
function part(text: string | undefined): number {
  if (text === undefined) return 0;
  const n = parseInt(text, 10);
  return Number.isNaN(n) ? 0 : n;
}

/** Compares two version texts by their first three numbers: 1, -1 or 0. */
export function compareVersions(a: string, b: string): number {
  const pa = (a.startsWith('v') ? a.slice(1) : a).split('.');
  const pb = (b.startsWith('v') ? b.slice(1) : b).split('.');
  for (let i = 0; i < 3; i++) {
    const x = part(pa[i]);
    const y = part(pb[i]);
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}
