import { errorText, INSTALL_ENDED_EVENT, PROGRESS_EVENT, type Bridge } from './bridge';
import { builtInCatalog } from './catalog';
import { createDownloads, isPaused, readHistory } from './downloads';
import { createInstall } from './install';
import { offersOf, type FailureOffer } from './jobs';
import { createLibrary } from './library';
import { PreviewNotice, previewBridge } from './preview';
import type { PrimaryAction } from './primary';
import { findProduct, productStatus, type Filter, type SortOrder } from './products';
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
    statusSubject: null,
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
    uninstallChoice: null,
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
      // a status text without its subject is about nothing in particular: the buttons of the
      // text before it go with it
      state = { ...state, ...patch, ...('status' in patch && !('statusSubject' in patch) ? { statusSubject: null } : {}) };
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

    /** Cancels a running or paused download of the list, through its install job when it has one. */
    async cancelListedDownload(downloadId: string): Promise<string | null> {
      const job = state.jobs.find((j) => j.downloadId === downloadId);
      if (job) {
        await jobs.cancelJob(job.productId);
        return null;
      }
      return downloads.cancelDownload(downloadId);
    },

    /** Pauses a running download of the list: its partial file stays for 继续. */
    async pauseListedDownload(downloadId: string): Promise<string | null> {
      const job = state.jobs.find((j) => j.downloadId === downloadId);
      if (job) {
        await jobs.pauseJob(job.productId);
        return null;
      }
      return downloads.pauseDownload(downloadId);
    },

    /** 继续 of a paused download, also of one paused in an earlier run. */
    async resumeListedDownload(downloadId: string): Promise<string | null> {
      const entry = state.downloads.find((d) => d.downloadId === downloadId);
      if (!entry || !isPaused(entry)) return null;
      return actions.retryDownload(downloadId);
    },

    /** The next steps a failed product job offers, by the kind of its failure. */
    failureOffers(productId: string): FailureOffer[] {
      const job = state.jobs.find((j) => j.productId === productId);
      if (!job) return [];
      const entry = job.downloadId ? state.downloads.find((d) => d.downloadId === job.downloadId) : undefined;
      return offersOf(job, entry, findProduct(state.catalog.products, productId));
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
      bridge.listen(INSTALL_ENDED_EVENT, (payload) => void jobs.installerEnded(payload)).catch(() => {});
      await actions.loadAll();
    },

    async loadAll() {
      const [installed, settings] = await Promise.allSettled([
        bridge.invoke('list_installed'),
        bridge.invoke('get_settings'),
      ]);
      if (installed.status === 'fulfilled') library.takeInstalled(installed.value);
      // after the installed list: a restored update knows its versions
      jobs.restorePaused();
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

    /** What a product's primary button does (`primaryOf`). */
    runPrimaryAction(product: Product, action: PrimaryAction) {
      switch (action) {
        case 'launch':
          return void actions.runLaunch(product);
        case 'install':
          return actions.openInstall(product);
        case 'pause':
          return void jobs.pauseJob(product.id);
        case 'resume':
          return void jobs.resumeJob(product.id);
        case 'retry':
          return void jobs.retryJob(product.id);
        case 'none':
          return;
      }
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
    async pickFolder(startDir = ''): Promise<string | null> {
      try {
        const path = await bridge.invoke('pick_folder', startDir ? { startDir } : {});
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
