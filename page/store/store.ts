import { errorText, PROGRESS_EVENT, type Bridge } from './bridge';
import { builtInCatalog } from './catalog';
import { createDownloads, readHistory } from './downloads';
import { createInstall } from './install';
import { createLibrary, installedLocations, installedMap } from './library';
import { PreviewNotice, previewBridge } from './preview';
import { productStatus, type Filter, type SortOrder } from './products';
import { initialSettings, type State, type StoreCore } from './state';
import { localStore, storageKeys, type KeyValueStore } from './storage';
import { t } from './texts';
import { applyThemeToDocument, documentHasTheme } from './theme';
import type { DownloadProgress, Product, Settings } from './types';

export { initialSettings };
export type { DownloadEntry, InstallJob, InstallStep, Shortcuts, State } from './state';

export interface StoreDeps {
  /** The core's bridge; null runs the page in preview mode. */
  bridge: Bridge | null;
  storage?: KeyValueStore;
  confirm?: (text: string) => boolean;
  applyTheme?: (choice: string) => void;
  hasTheme?: () => boolean;
  openWindow?: (url: string) => void;
  /** A desktop notification; the default shows one only while the window lacks the focus. */
  notify?: (title: string, body: string) => void;
}

/** The web view's notifications, which the program shows as the desktop's own. */
function notifyWhenAway(title: string, body: string): void {
  if (typeof document === 'undefined' || document.hasFocus() || typeof Notification === 'undefined') return;
  if (Notification.permission !== 'granted') return;
  try {
    new Notification(title, { body, tag: title });
  } catch {
    // a view without notifications says nothing
  }
}

export type Store = ReturnType<typeof createStore>;

export function createStore(deps: StoreDeps) {
  const bridge = deps.bridge ?? previewBridge;
  const storage = deps.storage ?? localStore;
  const applyTheme = deps.applyTheme ?? applyThemeToDocument;
  const hasTheme = deps.hasTheme ?? documentHasTheme;
  const openWindow = deps.openWindow ?? ((url: string) => void window.open(url, '_blank', 'noopener'));

  let state: State = {
    catalog: builtInCatalog,
    installed: {},
    filter: 'all',
    query: '',
    sort: 'catalog',
    status: t('status.ready'),
    checking: false,
    settings: { ...initialSettings },
    detailProduct: null,
    installStep: null,
    showMine: false,
    showSettings: false,
    showDownloads: false,
    installLocations: {},
    jobs: [],
    downloads: readHistory(storage),
    wizardPending: storage.available() ? storage.read(storageKeys.wizardDone) !== '1' : false,
  };
  const listeners = new Set<() => void>();
  // set below; the store's first change comes after
  let install: ReturnType<typeof createInstall> | null = null;

  const core: StoreCore = {
    bridge,
    preview: bridge === previewBridge,
    state: () => state,
    set(patch) {
      state = { ...state, ...patch };
      for (const fn of listeners) fn();
      install?.afterChange();
    },
    confirm: deps.confirm ?? ((text: string) => window.confirm(text)),
    notify: deps.notify ?? notifyWhenAway,
  };
  const { set } = core;
  const library = createLibrary(core, openWindow);
  const downloads = createDownloads(core, storage);
  const jobs = createInstall(core, library.actions.refreshInstalled, downloads);
  install = jobs;

  const actions = {
    ...library.actions,
    ...downloads,
    ...jobs,

    /** Every progress event, product or direct link: the downloads list and the install jobs follow it. */
    handleProgress(event: DownloadProgress) {
      const before = state.downloads.find((d) => d.downloadId === event.downloadId);
      void downloads.downloadProgress(event);
      jobs.setProgress(event);
      // a direct link tells its end itself; a product's job tells its own
      if (before && before.productId === null && (event.state === 'done' || event.state === 'failed')) {
        core.notify(
          t(event.state === 'done' ? 'notify.downloaded' : 'notify.downloadFailed', { name: before.name }),
          event.state === 'done' ? before.url : '',
        );
      }
    },

    /** Starts a download of the list again: the core continues its partial file. */
    async retryDownload(downloadId: string): Promise<string | null> {
      const entry = state.downloads.find((d) => d.downloadId === downloadId);
      if (!entry) return null;
      if (entry.productId !== null) {
        await jobs.retryProductDownload(downloadId);
        return null;
      }
      try {
        await downloads.startCustomDownload(entry.url, downloadId);
        return null;
      } catch (e) {
        return errorText(e);
      }
    },

    /** Cancels a running download of the list, through its install job when it has one. */
    async cancelListedDownload(downloadId: string): Promise<string | null> {
      const job = state.jobs.find((j) => j.downloadId === downloadId);
      if (job) {
        await jobs.cancelJob(job.productId);
        return null;
      }
      return downloads.cancelDownload(downloadId);
    },

    setFilter(filter: Filter) {
      set({ filter });
    },
    setQuery(query: string) {
      set({ query });
    },
    setSort(sort: SortOrder) {
      set({ sort });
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
      bridge.listen(PROGRESS_EVENT, (payload) => actions.handleProgress(payload)).catch(() => {});
      await actions.loadAll();
    },

    async loadAll() {
      const [installed, settings] = await Promise.allSettled([
        bridge.invoke('list_installed'),
        bridge.invoke('get_settings'),
      ]);
      if (installed.status === 'fulfilled') {
        set({ installed: installedMap(installed.value), installLocations: installedLocations(installed.value) });
      }
      if (settings.status === 'fulfilled') {
        set({ settings: settings.value, status: t('status.ready') });
        applyTheme(settings.value.theme);
      } else {
        set({ status: t('status.ready') });
      }
      // downloads of this run the list missed (the page was loaded again while they ran)
      void downloads.refreshDownloads();
      if (state.settings.autoCheck) await library.fetchCatalog(false, false);
    },

    /** The primary action of a product: open it when installed, start the install flow otherwise. */
    runPrimary(product: Product) {
      if (productStatus(product, state.installed) === 'installed') void actions.runLaunch(product);
      else actions.openInstall(product);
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
    openDownloads() {
      set({ showDownloads: true });
      void downloads.refreshDownloads();
    },
    closeDownloads() {
      set({ showDownloads: false });
    },

    /** The folder chooser; null when the user cancelled, in preview mode or on a failure. */
    async pickFolder(): Promise<string | null> {
      try {
        const path = await bridge.invoke('pick_folder');
        return path ? path : null;
      } catch (e) {
        set({ status: errorText(e) });
        return null;
      }
    },

    /** Saves a change of settings; true when the core took it, or the preview kept it for this run. */
    async updateSettings(patch: Partial<Settings>): Promise<boolean> {
      const merged = { ...state.settings, ...patch };
      set({ settings: merged });
      if (patch.theme !== undefined) applyTheme(patch.theme);
      try {
        const saved = await bridge.invoke('set_settings', { settings: merged });
        set({ settings: saved, status: t('status.settingsSaved') });
        return true;
      } catch (e) {
        if (e instanceof PreviewNotice) {
          set({ status: e.message });
          return true;
        }
        set({ status: t('status.settingsFailed', { error: errorText(e) }) });
        return false;
      }
    },

    finishWizard() {
      storage.write(storageKeys.wizardDone, '1');
      set({ wizardPending: false });
    },
  };

  return {
    get state(): State {
      return state;
    },
    get preview(): boolean {
      return core.preview;
    },
    subscribe(fn: () => void): () => void {
      listeners.add(fn);
      return () => void listeners.delete(fn);
    },
    ...actions,
  };
}
