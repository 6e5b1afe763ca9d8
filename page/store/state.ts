import type { Bridge } from './bridge';
import type { Channel, Filter, InstalledMap, SortOrder } from './products';
import type { Catalog, DownloadProgress, Product, Settings } from './types';

export interface Shortcuts {
  startMenu: boolean;
  desktop: boolean;
  taskbar: boolean;
}

export interface InstallStep {
  product: Product;
  channel: Channel;
  step: 'location' | 'shortcuts';
  targetDir: string;
  shortcuts: Shortcuts;
}

export interface ActiveDownload {
  downloadId: string;
  productId: string;
  channel: Channel;
  targetDir: string;
  shortcuts: Shortcuts;
}

export interface State {
  catalog: Catalog;
  installed: InstalledMap;
  filter: Filter;
  query: string;
  sort: SortOrder;
  status: string;
  checking: boolean;
  settings: Settings;
  detailProduct: Product | null;
  installStep: InstallStep | null;
  showMine: boolean;
  showSettings: boolean;
  activeDownload: ActiveDownload | null;
  progress: DownloadProgress | null;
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
}
