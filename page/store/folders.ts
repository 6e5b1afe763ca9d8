// Folder texts as the user's system writes them. The page never sees the disk: it reasons about
// the texts the core gave it (settings, installed records, download paths).

/** The separator a folder text already uses; a bare drive ("D:") means Windows. */
export function separatorOf(folder: string): '/' | '\\' {
  if (folder.includes('\\') && !folder.includes('/')) return '\\';
  if (folder.includes('/')) return '/';
  return /^[A-Za-z]:/.test(folder) ? '\\' : '/';
}

const reserved = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i;

/** A product name as one folder name that is valid on Windows too. */
export function folderNameOf(name: string): string {
  // eslint-disable-next-line no-control-regex
  let cleaned = name.replace(/[<>:"/\\|?*\u0000-\u001f\u007f]/g, '_').trim();
  cleaned = cleaned.replace(/[. ]+$/, '');
  if (cleaned === '') return '_';
  return reserved.test(cleaned) ? `${cleaned}_` : cleaned;
}

function trimEnd(folder: string): string {
  const stripped = folder.replace(/[\\/]+$/, '');
  // the root itself, "/" or "C:\", keeps its separator
  if (stripped === '' || /^[A-Za-z]:$/.test(stripped)) return folder.slice(0, stripped.length + 1);
  return stripped;
}

export function joinFolder(folder: string, name: string): string {
  const base = trimEnd(folder);
  return /[\\/]$/.test(base) ? base + name : base + separatorOf(folder) + name;
}

/** The folder part of a file path, or '' when it has none. */
export function folderOf(path: string): string {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return at < 0 ? '' : trimEnd(path.slice(0, at + 1));
}

function parts(folder: string): string[] {
  const windows = separatorOf(folder) === '\\';
  const list = folder.split(/[\\/]+/).filter((p) => p !== '' && p !== '.');
  return windows ? list.map((p) => p.toLowerCase()) : list;
}

export type FolderRelation = 'same' | 'inside' | 'contains';

/** How folder `a` lies to folder `b`, compared part by part (without case on Windows), or null. */
export function folderRelation(a: string, b: string): FolderRelation | null {
  if (a.trim() === '' || b.trim() === '') return null;
  const pa = parts(a);
  const pb = parts(b);
  const shared = Math.min(pa.length, pb.length);
  for (let i = 0; i < shared; i++) if (pa[i] !== pb[i]) return null;
  if (pa.length === pb.length) return 'same';
  return pa.length > pb.length ? 'inside' : 'contains';
}
