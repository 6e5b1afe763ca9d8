import { errorText, PROGRESS_EVENT, type Bridge } from './bridge';
import { builtInCatalog, builtInInstalled } from './catalog';
import {
  channelUrl,
  downloadChannel,
  findProduct,
  repoUrl,
  type Channel,
  type Filter,
  type InstalledMap,
} from './products';
import { localStore, storageKeys, type KeyValueStore } from './storage';
import { t } from './texts';
import { applyThemeToDocument, documentHasTheme } from './theme';
import type { Catalog, DownloadProgress, InstalledApp, Product, Settings } from './types';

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

export interface StoreDeps {
  /** The core's bridge; null runs the page in preview mode. */
  bridge: Bridge | null;
  storage?: KeyValueStore;
  confirm?: (text: string) => boolean;
  applyTheme?: (choice: string) => void;
  hasTheme?: () => boolean;
  openWindow?: (url: string) => void;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Screenshots are the page's own images: a catalog from the core keeps those of the built-in rows. */
function withScreens(catalog: Catalog): Catalog {
  return {
    ...catalog,
    products: catalog.products.map((p) =>
      p.screens ? p : { ...p, screens: findProduct(builtInCatalog.products, p.id)?.screens ?? [] },
    ),
  };
}

function installedMap(apps: InstalledApp[]): InstalledMap {
  const map: InstalledMap = {};
  for (const app of apps) map[app.productId] = app.version;
  return map;
}

export type Store = ReturnType<typeof createStore>;

export function createStore(deps: StoreDeps) {
  const bridge = deps.bridge;
  const preview = bridge === null;
  const storage = deps.storage ?? localStore;
  const confirmBox = deps.confirm ?? ((text: string) => window.confirm(text));
  const applyTheme = deps.applyTheme ?? applyThemeToDocument;
  const hasTheme = deps.hasTheme ?? documentHasTheme;
  const openWindow = deps.openWindow ?? ((url: string) => void window.open(url, '_blank', 'noopener'));

  let state: State = {
    catalog: builtInCatalog,
    installed: preview ? { ...builtInInstalled } : {},
    filter: 'all',
    query: '',
    status: t('status.ready'),
    checking: false,
    settings: { ...initialSettings },
    detailProduct: null,
    installStep: null,
    showMine: false,
    showSettings: false,
    activeDownload: null,
    progress: null,
    wizardPending: storage.available() ? storage.read(storageKeys.wizardDone) !== '1' : false,
  };
  const listeners = new Set<() => void>();
  // Only the newest catalog request may replace the catalog: a slow start-up fetch must not
  // overwrite the answer of a later refresh.
  let catalogRequest = 0;

  function set(patch: Partial<State>): void {
    state = { ...state, ...patch };
    for (const fn of listeners) fn();
  }

  const productName = (id: string) => findProduct(state.catalog.products, id)?.name || t('common.fallbackName');

  const actions = {
    setFilter(filter: Filter) {
      set({ filter });
    },
    setQuery(query: string) {
      set({ query });
    },
    setStatus(status: string) {
      set({ status });
    },
    setTheme(theme: string) {
      applyTheme(theme);
      set({ settings: { ...state.settings, theme } });
    },

    /** Page start-up: theme, the progress subscription and the first loads. */
    async start() {
      if (!hasTheme()) actions.setTheme('system');
      if (bridge) {
        bridge.listen(PROGRESS_EVENT, (payload) => actions.setProgress(payload)).catch(() => {});
      }
      await actions.loadAll();
    },

    async loadAll() {
      if (!bridge) {
        set({ status: t('status.previewData') });
        return;
      }
      const [installed, settings] = await Promise.allSettled([
        bridge.invoke('list_installed'),
        bridge.invoke('get_settings'),
      ]);
      if (installed.status === 'fulfilled') set({ installed: installedMap(installed.value) });
      if (settings.status === 'fulfilled') {
        set({ settings: settings.value, status: t('status.ready') });
        applyTheme(settings.value.theme);
      } else {
        set({ status: t('status.ready') });
      }
      if (state.settings.autoCheck) await fetchCatalog(false, false);
    },

    async refreshInstalled() {
      if (!bridge) return;
      try {
        set({ installed: installedMap(await bridge.invoke('list_installed')) });
      } catch {
        // the cards keep what they showed
      }
    },

    async refreshCatalog(force = true) {
      set({ status: t('status.checking'), checking: true });
      if (!bridge) {
        await sleep(900);
        set({ status: t('status.previewData'), checking: false });
        return;
      }
      const [, outcome] = await Promise.all([sleep(600), fetchCatalog(force, true)]);
      await actions.refreshInstalled();
      set({ status: outcome ?? t('status.ready'), checking: false });
    },

    openDetail(product: Product) {
      set({ detailProduct: product });
    },
    closeDetail() {
      set({ detailProduct: null });
    },
    openMine() {
      set({ showMine: true });
    },
    closeMine() {
      set({ showMine: false });
    },
    openSettings() {
      set({ showSettings: true });
    },
    closeSettings() {
      set({ showSettings: false });
    },

    async runLaunch(product: Product) {
      if (!bridge) {
        set({ status: t('status.previewLaunch', { name: product.name }) });
        return;
      }
      try {
        await bridge.invoke('launch_app', { productId: product.id });
        set({ status: t('status.launching', { name: product.name }) });
      } catch (e) {
        set({ status: errorText(e) });
      }
    },

    async runUninstall(product: Product) {
      if (!bridge) {
        set({ status: t('status.previewUninstall', { name: product.name }) });
        return;
      }
      if (!confirmBox(t('confirm.uninstall', { name: product.name }))) return;
      try {
        const removed = await bridge.invoke('uninstall_app', { productId: product.id });
        set({
          status: removed
            ? t('status.uninstallLaunched', { name: product.name })
            : t('status.uninstallRecordOnly', { name: product.name }),
        });
        await actions.refreshInstalled();
      } catch (e) {
        set({ status: errorText(e) });
      }
    },

    /** Opens the product's repository page, in the system browser when the core can do it. */
    async openRepo(product: Product) {
      if (!product.repo) return;
      const url = repoUrl(product.repo);
      if (!bridge) {
        openWindow(url);
        return;
      }
      try {
        await bridge.invoke('open_url', { url });
      } catch {
        openWindow(url);
      }
    },

    openInstall(product: Product) {
      const channel = downloadChannel(product);
      if (!channel) {
        set({ status: t('status.noSource', { name: product.name }) });
        return;
      }
      set({
        detailProduct: null,
        installStep: {
          product,
          channel,
          step: 'location',
          targetDir: state.settings.downloadDir,
          shortcuts: { startMenu: true, desktop: true, taskbar: false },
        },
      });
    },
    closeInstall() {
      set({ installStep: null });
    },
    setInstallDir(targetDir: string) {
      if (state.installStep) set({ installStep: { ...state.installStep, targetDir } });
    },
    toggleShortcut(key: keyof Shortcuts) {
      const step = state.installStep;
      if (step) set({ installStep: { ...step, shortcuts: { ...step.shortcuts, [key]: !step.shortcuts[key] } } });
    },

    /** The folder chooser; null when the user cancelled, in preview mode or on a failure. */
    async pickFolder(): Promise<string | null> {
      if (!bridge) {
        set({ status: t('status.previewData') });
        return null;
      }
      try {
        const path = await bridge.invoke('pick_folder');
        return path ? path : null;
      } catch (e) {
        set({ status: errorText(e) });
        return null;
      }
    },

    async browseInstallDir() {
      if (!bridge) {
        // lets the preview walk through the whole dialog without a folder chooser
        actions.setInstallDir(t('install.previewFolder'));
        set({ status: t('status.previewData') });
        return;
      }
      const path = await actions.pickFolder();
      if (path) actions.setInstallDir(path);
    },

    async beginDownload() {
      const step = state.installStep;
      if (!step || step.step !== 'location') return;
      if (!step.targetDir) {
        set({ status: t('install.locationEmpty') });
        return;
      }
      const { product, channel } = step;
      set({ installStep: null, status: t('status.preparing', { name: product.name }) });
      if (!bridge) {
        set({ status: t('status.previewInstall'), installStep: { ...step, step: 'shortcuts' } });
        return;
      }
      const url = channelUrl(product, channel);
      try {
        const { downloadId } = await bridge.invoke('start_download', {
          productId: product.id,
          channel,
          ...(url !== '' ? { url } : {}),
        });
        set({
          activeDownload: {
            downloadId,
            productId: product.id,
            channel,
            targetDir: step.targetDir,
            shortcuts: step.shortcuts,
          },
          progress: { downloadId, downloaded: 0, total: 0, speed: 0, state: 'running' },
          status: t('status.downloadingName', { name: product.name }),
        });
      } catch (e) {
        set({ status: errorText(e), activeDownload: null, progress: null });
      }
    },

    setProgress(event: DownloadProgress) {
      const active = state.activeDownload;
      if (!active || event.downloadId !== active.downloadId) return;
      set({ progress: event });
      switch (event.state) {
        case 'running':
          set({ status: t('status.downloading') });
          break;
        case 'done':
          void actions.afterDownload(event.downloadId);
          setTimeout(() => {
            if (state.progress?.downloadId === event.downloadId) set({ progress: null });
          }, 1500);
          break;
        case 'failed':
          set({ status: t('status.failed'), activeDownload: null });
          break;
        case 'cancelled':
          set({ status: t('status.cancelled'), activeDownload: null, progress: null });
          break;
      }
    },

    async afterDownload(downloadId: string) {
      const active = state.activeDownload;
      if (!bridge || !active || active.downloadId !== downloadId) return;
      const name = productName(active.productId);
      // A newer download may have taken over while this one was being handled.
      const release = () => {
        if (state.activeDownload?.downloadId === downloadId) set({ activeDownload: null });
      };
      if (active.channel === 'official') {
        if (confirmBox(t('confirm.installDone', { name }))) {
          try {
            await bridge.invoke('install_msi', { downloadId });
            set({ status: t('status.installLaunched', { name }) });
          } catch (e) {
            set({ status: errorText(e) });
          }
        } else {
          set({ status: t('status.installSkipped') });
        }
        release();
        await actions.refreshInstalled();
        return;
      }
      set({ status: t('status.extracting') });
      try {
        await bridge.invoke('extract_portable', { downloadId, targetDir: active.targetDir });
        await actions.refreshInstalled();
        const product = findProduct(state.catalog.products, active.productId);
        set({
          status: t('status.extractedTo', { folder: active.targetDir }),
          installStep: product
            ? {
                product,
                channel: active.channel,
                step: 'shortcuts',
                targetDir: active.targetDir,
                shortcuts: active.shortcuts,
              }
            : null,
        });
      } catch (e) {
        set({ status: errorText(e) });
      }
      release();
    },

    async confirmShortcuts() {
      const step = state.installStep;
      if (!step || step.step !== 'shortcuts') return;
      set({ installStep: null });
      const { product, shortcuts, targetDir } = step;
      if (!shortcuts.startMenu && !shortcuts.desktop && !shortcuts.taskbar) {
        set({ status: t('status.installedReady', { name: product.name }) });
        return;
      }
      if (!bridge) {
        set({ status: t('status.previewInstall') });
        return;
      }
      try {
        const result = await bridge.invoke('create_shortcuts', { productId: product.id, targetDir, ...shortcuts });
        set({
          status:
            result.messages.length > 0
              ? t('status.shortcutsPartial', { messages: result.messages.join('；') })
              : t('status.shortcutsDone'),
        });
      } catch (e) {
        set({ status: errorText(e) });
      }
    },

    skipShortcuts() {
      const step = state.installStep;
      set({ installStep: null });
      if (step) set({ status: t('status.installedReady', { name: step.product.name }) });
    },

    async cancelActiveDownload() {
      const active = state.activeDownload;
      if (!active) return;
      if (bridge) await bridge.invoke('cancel_download', { downloadId: active.downloadId }).catch(() => {});
      set({ activeDownload: null, progress: null, status: t('status.cancelled') });
    },

    /** Saves a change of settings; true when the core took it. */
    async updateSettings(patch: Partial<Settings>): Promise<boolean> {
      const merged = { ...state.settings, ...patch };
      set({ settings: merged });
      if (patch.theme !== undefined) applyTheme(patch.theme);
      if (!bridge) {
        set({ status: t('status.previewData') });
        return true;
      }
      try {
        const saved = await bridge.invoke('set_settings', { settings: merged });
        set({ settings: saved, status: t('status.settingsSaved') });
        return true;
      } catch (e) {
        set({ status: t('status.settingsFailed', { error: errorText(e) }) });
        return false;
      }
    },

    finishWizard() {
      storage.write(storageKeys.wizardDone, '1');
      set({ wizardPending: false });
    },
  };

  /** Asks the core for its catalog. Returns the status text it calls for, or null when none. */
  async function fetchCatalog(force: boolean, reportReady: boolean): Promise<string | null> {
    if (!bridge) return null;
    const request = ++catalogRequest;
    try {
      const catalog = await bridge.invoke('fetch_catalog', { force });
      if (request !== catalogRequest) return null;
      set({ catalog: withScreens(catalog) });
      const text = catalog.offline ? t('status.offline') : reportReady ? t('status.ready') : null;
      if (text && !reportReady) set({ status: text });
      return text;
    } catch (e) {
      if (request !== catalogRequest) return null;
      const text = errorText(e);
      if (!reportReady) set({ status: text });
      return text;
    }
  }

  return {
    get state(): State {
      return state;
    },
    get preview(): boolean {
      return preview;
    },
    subscribe(fn: () => void): () => void {
      listeners.add(fn);
      return () => void listeners.delete(fn);
    },
    ...actions,
  };
}
