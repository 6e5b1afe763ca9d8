import type { Bridge } from './bridge';
import type { Channel, Filter, InstalledMap, SortOrder } from './products';
import type { Catalog, ErrorInfo, Product, Settings, UnpackedFiles } from './types';

export interface Shortcuts {
  startMenu: boolean;
  desktop: boolean;
  taskbar: boolean;
}

/** An update's versions, shown in the dialog's title and version row. */
export interface VersionChange {
  from: string;
  to: string;
}

export interface InstallStep {
  product: Product;
  channel: Channel;
  step: 'location' | 'shortcuts';
  targetDir: string;
  shortcuts: Shortcuts;
  update: VersionChange | null;
}

/**
 * One product on its way from the catalog to the disk. Every product has at most one; it lives
 * from the start of its download until its install step is handed on (or it is cancelled), and a
 * failed one stays until it is retried or dismissed.
 */
export interface InstallJob {
  productId: string;
  channel: Channel;
  targetDir: string;
  shortcuts: Shortcuts;
  update: VersionChange | null;
  /** Null until the core has answered the start. */
  downloadId: string | null;
  /**
   * starting: the core is asked to start; downloading; paused: stopped with its partial file kept;
   * waiting: downloaded, its confirmation waits for its turn; installing: unpacking or handing to
   * the installer; installerRunning: the installer the core started has not exited yet; failed.
   */
  phase: 'starting' | 'downloading' | 'paused' | 'waiting' | 'installing' | 'installerRunning' | 'failed';
  /** The core's text of a failed start or install; a failed download's reason is its task's. */
  failure: string | null;
  /** The failure's kind, when the core sent one. */
  errorInfo: ErrorInfo | null;
  /** Where it failed: a retry downloads again, or installs the finished download again. */
  failedAt: 'download' | 'install' | null;
}

/**
 * One entry of the downloads list, product or direct link. Kept in local storage, so that
 * finished and interrupted downloads are still listed after a restart.
 */
export interface DownloadEntry {
  downloadId: string;
  /** The catalog product, or null for a direct link. */
  productId: string | null;
  name: string;
  url: string;
  fileName: string;
  path: string;
  /** The task's state as the core reports it ("failed:" with its reason); or "interrupted": the
   * program ended while it ran; or "paused": stopped by the user with its partial file kept. */
  state: string;
  /** A failed task's kind, when the core sent one. */
  error?: ErrorInfo;
  /** The file's SHA-256 was checked. */
  verified?: boolean;
  downloaded: number;
  total: number;
  /** Bytes per second, smoothed over the last events; 0 unless running. */
  speed: number;
  startedAt: number;
  /** A product download's route and folder, so that a retry after a restart installs it too. */
  channel?: Channel;
  targetDir?: string;
  /** The product version it downloads, as the catalog gave it at the start. */
  version?: string;
}

/** The second question of an uninstall: also remove what Velmora unpacked for a portable product. */
export interface UninstallChoice {
  product: Product;
  unpacked: UnpackedFiles;
}

/** What a status text is about, so that the buttons beside it belong to it and go with it. */
export interface StatusSubject {
  productId?: string;
  downloadId?: string;
}

export interface State {
  catalog: Catalog;
  installed: InstalledMap;
  filter: Filter;
  query: string;
  sort: SortOrder;
  status: string;
  /** Set together with `status`; any other status text clears it. */
  statusSubject: StatusSubject | null;
  checking: boolean;
  settings: Settings;
  detailProduct: Product | null;
  installStep: InstallStep | null;
  showMine: boolean;
  showSettings: boolean;
  showDownloads: boolean;
  /** Folders the installed products are recorded in, by product id. */
  installLocations: Record<string, string>;
  jobs: InstallJob[];
  downloads: DownloadEntry[];
  uninstallChoice: UninstallChoice | null;
  wizardPending: boolean;
}

export const initialSettings: Settings = {
  autoCheck: true,
  defaultChannel: 'github',
  downloadDir: '',
  keepInstallers: 2,
  maxConnections: 8,
  speedLimit: null,
  theme: 'system',
};

/** What every part of the store works on: the one state, its setter and the page's surroundings. */
export interface StoreCore {
  readonly bridge: Bridge;
  /** True when the bridge is the preview's stand-in. */
  readonly preview: boolean;
  state(): State;
  set(patch: Partial<State>): void;
  confirm(text: string): boolean;
  /** A desktop notification, shown only while the window does not have the focus. */
  notify(title: string, body: string): void;
}
