import { errorText } from './bridge';
import { builtInCatalog } from './catalog';
import { findProduct, repoUrl, type InstalledMap } from './products';
import { ensureClosed } from './running';
import type { StoreCore } from './state';
import { t } from './texts';
import type { Catalog, InstalledApp, Product, UnpackedFiles } from './types';

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Screenshots are the page's own images: a catalog from the core keeps those of the built-in rows,
 * and their release notes while the version is the same.
 */
function withScreens(catalog: Catalog): Catalog {
  return {
    ...catalog,
    products: catalog.products.map((p) => {
      const own = findProduct(builtInCatalog.products, p.id);
      const notes = p.notes ?? (own && own.version === p.version ? own.notes : null) ?? null;
      return { ...p, screens: p.screens ?? own?.screens ?? [], notes };
    }),
  };
}

export function installedMap(apps: InstalledApp[]): InstalledMap {
  const map: InstalledMap = {};
  for (const app of apps) map[app.productId] = app.version;
  return map;
}

/** The folders the products are installed in, as the core recorded them (a later record wins). */
export function installedLocations(apps: InstalledApp[]): Record<string, string> {
  const map: Record<string, string> = {};
  for (const app of apps) {
    if (app.installLocation && app.installLocation.trim() !== '') map[app.productId] = app.installLocation;
    else delete map[app.productId];
  }
  return map;
}

/** The catalog, what is installed, and what can be done with an installed product. */
export function createLibrary(core: StoreCore, openWindow: (url: string) => void) {
  const { bridge, set } = core;
  // Only the newest catalog request may replace the catalog: a slow start-up fetch must not
  // overwrite the answer of a later refresh.
  let catalogRequest = 0;
  // What Velmora unpacked of each portable install, as the last installed list said.
  let unpacked: Record<string, UnpackedFiles> = {};

  /** Takes an installed list of the core into the store. */
  function takeInstalled(apps: InstalledApp[]): void {
    unpacked = {};
    for (const app of apps) {
      if (app.unpacked && !app.uninstallString) unpacked[app.productId] = app.unpacked;
      else delete unpacked[app.productId];
    }
    set({ installed: installedMap(apps), installLocations: installedLocations(apps) });
  }

  async function uninstall(product: Product, removeFiles: boolean): Promise<void> {
    try {
      const removed = await bridge.invoke('uninstall_app', { productId: product.id, ...(removeFiles ? { removeFiles } : {}) });
      const name = product.name;
      set({
        status: removed
          ? t('status.uninstallLaunched', { name })
          : removeFiles
            ? t('status.uninstallRemoved', { name })
            : t('status.uninstallRecordOnly', { name }),
      });
      await actions.refreshInstalled();
    } catch (e) {
      set({ status: errorText(e) });
    }
  }

  /** False, with the reason in the status bar, while the product runs and the user gave up. */
  async function closedFor(product: Product): Promise<boolean> {
    const action = t('action.uninstall');
    if (await ensureClosed(core, product.id, product.name, action)) return true;
    set({ status: t('status.closeFirst', { name: product.name, action }) });
    return false;
  }

  /** Asks the core for its catalog. Returns the status text it calls for, or null when none. */
  async function fetchCatalog(force: boolean, reportReady: boolean): Promise<string | null> {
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

  const actions = {
    async refreshInstalled() {
      try {
        takeInstalled(await bridge.invoke('list_installed'));
      } catch {
        // the cards keep what they showed
      }
    },

    async refreshCatalog(force = true) {
      set({ status: t('status.checking'), checking: true });
      const [, outcome] = await Promise.all([sleep(600), fetchCatalog(force, true)]);
      await actions.refreshInstalled();
      set({ status: outcome ?? t('status.ready'), checking: false });
    },

    async runLaunch(product: Product) {
      try {
        await bridge.invoke('launch_app', { productId: product.id });
        set({ status: t('status.launching', { name: product.name }) });
      } catch (e) {
        set({ status: errorText(e) });
      }
    },

    async runUninstall(product: Product) {
      // the preview refuses without asking: nothing would be removed
      if (core.preview) return uninstall(product, false);
      if (!core.confirm(t('confirm.uninstall', { name: product.name }))) return;
      if (!(await closedFor(product))) return;
      const files = unpacked[product.id];
      // a portable product of ours: whether its files go too is asked in the page's own dialog
      if (files) set({ uninstallChoice: { product, unpacked: files } });
      else await uninstall(product, false);
    },

    /** The answer of the uninstall dialog: keep the files (the default) or remove them too. */
    async chooseUninstall(removeFiles: boolean) {
      const choice = core.state().uninstallChoice;
      if (!choice) return;
      set({ uninstallChoice: null });
      // the product may have been started again while the dialog was open
      if (removeFiles && !(await closedFor(choice.product))) return;
      await uninstall(choice.product, removeFiles);
    },

    /** Opens a web address of the release notes in the system browser. */
    async openLink(url: string) {
      try {
        await bridge.invoke('open_url', { url });
      } catch {
        openWindow(url);
      }
    },

    /** Opens the product's repository page, in the system browser when the core can do it. */
    async openRepo(product: Product) {
      if (!product.repo) return;
      const url = repoUrl(product.repo);
      try {
        await bridge.invoke('open_url', { url });
      } catch {
        openWindow(url);
      }
    },
  };

  return { actions, fetchCatalog, takeInstalled };
}
