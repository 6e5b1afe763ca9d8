// Records exchanged with the core, in the shapes the commands return them.

export interface ProductChannel {
  kind: string;
  url: string;
  size: number | null;
  sha256: string | null;
}

export type VersionSource = '官网' | 'GitHub';

export interface Product {
  id: string;
  name: string;
  family: string;
  tagline: string;
  description: string | null;
  repo: string | null;
  icon: string;
  version: string;
  versionSource: VersionSource;
  releasedAt: string | null;
  official: ProductChannel;
  github: ProductChannel | null;
  /** Page-only: screenshot paths among the page's images; the core neither sends nor reads it. */
  screens?: string[];
  /** Page-only: the release's notes, Markdown, for the built-in rows; the core's catalog carries none. */
  notes?: string | null;
}

export interface Catalog {
  updatedAt: string;
  offline: boolean;
  products: Product[];
}

export interface InstalledApp {
  productId: string;
  version: string;
  installLocation: string | null;
  executable: string | null;
  uninstallString: string | null;
  source: string;
  /** What Velmora unpacked for a portable install, when it recorded it. */
  unpacked?: UnpackedFiles;
  /** Only when asked with `checkRunning`: a process runs from the product's folder. */
  running?: boolean;
}

export interface UnpackedFiles {
  files: number;
  bytes: number;
  shortcuts: number;
}

/** The kind of a failure, sent by the core beside its unchanged text. */
export type ErrorKind = 'http' | 'network' | 'disk_full' | 'digest' | 'cancelled' | 'file' | 'server' | 'in_use' | 'internal';
export type NetworkCause = 'name_lookup' | 'refused' | 'timeout' | 'tls' | 'reset' | 'other';

export interface ErrorInfo {
  errorKind: ErrorKind;
  /** Only with "http". */
  httpStatus?: number;
  /** Only with "network". */
  networkCause?: NetworkCause;
}

export interface Settings {
  autoCheck: boolean;
  defaultChannel: string;
  downloadDir: string;
  keepInstallers: number;
  maxConnections: number;
  speedLimit: number | null;
  theme: string;
}

export interface StartDownloadResult {
  downloadId: string;
}

export interface DownloadTaskInfo {
  downloadId: string;
  url: string;
  fileName: string;
  state: string;
  downloaded: number;
  total: number;
  path: string;
  /** A failed task's kind. */
  errorKind?: ErrorKind;
  httpStatus?: number;
  networkCause?: NetworkCause;
  /** Present when the file's SHA-256 was checked. */
  verified?: true;
}

export type ProgressState = 'running' | 'done' | 'failed' | 'cancelled';

export interface DownloadProgress {
  downloadId: string;
  downloaded: number;
  total: number;
  speed: number;
  state: ProgressState;
  errorKind?: ErrorKind;
  httpStatus?: number;
  networkCause?: NetworkCause;
  verified?: true;
}

/** The core's event when an installer it started has exited. */
export interface InstallEnded {
  downloadId: string;
  exitCode: number;
}

export interface ShortcutResult {
  startMenu: boolean;
  desktop: boolean;
  taskbar: boolean;
  messages: string[];
}

export interface IpProbe {
  ip: string;
  latencyMs: number;
  source: string;
}

export interface GithubFixStatus {
  applied: boolean;
  ip: string | null;
  hostsPath: string;
}
