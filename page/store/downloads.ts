import { errorText } from './bridge';
import { fileNameFromLink } from './format';
import { findProduct } from './products';
import type { DownloadEntry, StoreCore } from './state';
import { storageKeys, type KeyValueStore } from './storage';
import type { DownloadProgress, DownloadTaskInfo } from './types';

/** How many entries the list keeps, newest first. */
export const HISTORY_LIMIT = 200;

const endStates = new Set(['done', 'failed', 'cancelled']);

/** The product a download id names ("atlas-draw-1700000000000"), or null for a direct link. */
export function productOfId(downloadId: string): string | null {
  const id = downloadId.replace(/-\d+$/, '');
  return id === 'custom' || id === downloadId ? null : id;
}

function startedAtOf(downloadId: string): number {
  const ms = Number(/-(\d+)$/.exec(downloadId)?.[1]);
  return Number.isFinite(ms) && ms > 0 ? ms : Date.now();
}

export const isRunning = (entry: { state: string }) => entry.state === 'running';
export const isFailed = (entry: { state: string }) => entry.state.startsWith('failed');
/** The reason after "failed:", or '' when the task has not said it (yet). */
export const failureOf = (entry: { state: string }) => (isFailed(entry) ? entry.state.slice(7) : '');

const text = (v: unknown) => (typeof v === 'string' ? v : null);
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : null);

/** The stored list; entries that were running when the program ended are interrupted now. */
export function readHistory(storage: KeyValueStore): DownloadEntry[] {
  let stored: unknown;
  try {
    stored = JSON.parse(storage.read(storageKeys.downloads) || '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(stored)) return [];
  const entries: DownloadEntry[] = [];
  for (const raw of stored) {
    if (!raw || typeof raw !== 'object') continue;
    const r = raw as Record<string, unknown>;
    const id = text(r.downloadId);
    const state = text(r.state);
    if (!id || !state) continue;
    const channel = r.channel === 'github' || r.channel === 'official' ? r.channel : undefined;
    entries.push({
      downloadId: id,
      productId: text(r.productId),
      name: text(r.name) ?? id,
      url: text(r.url) ?? '',
      fileName: text(r.fileName) ?? '',
      path: text(r.path) ?? '',
      state: state === 'running' ? 'interrupted' : state,
      downloaded: count(r.downloaded) ?? 0,
      total: count(r.total) ?? 0,
      speed: 0,
      startedAt: count(r.startedAt) ?? startedAtOf(id),
      ...(channel ? { channel } : {}),
      ...(text(r.targetDir) !== null ? { targetDir: text(r.targetDir)! } : {}),
    });
  }
  return entries.slice(0, HISTORY_LIMIT);
}

/** The downloads list: every product and direct-link download of this and earlier runs. */
export function createDownloads(core: StoreCore, storage: KeyValueStore) {
  const { bridge, set } = core;
  const list = () => core.state().downloads;
  let refreshing: Promise<void> | null = null;
  let savedAt = 0;

  function persist(entries: DownloadEntry[]): void {
    savedAt = Date.now();
    storage.write(
      storageKeys.downloads,
      JSON.stringify(entries.slice(0, HISTORY_LIMIT).map(({ speed: _speed, ...kept }) => kept)),
    );
  }

  /**
   * Replaces the list; `save` when something other than running figures changed. Running figures
   * are saved every few seconds, so that a download cut off by the program's end shows about how
   * far it got.
   */
  function put(entries: DownloadEntry[], save = true): void {
    const capped = entries.slice(0, HISTORY_LIMIT);
    set({ downloads: capped });
    if (save || Date.now() - savedAt > 2000) persist(capped);
  }

  function nameFor(downloadId: string, fileName: string): string {
    const productId = productOfId(downloadId);
    const product = productId ? findProduct(core.state().catalog.products, productId) : undefined;
    return product?.name || fileName || downloadId;
  }

  function merge(infos: DownloadTaskInfo[]): void {
    const entries = [...list()];
    for (const info of infos) {
      const at = entries.findIndex((e) => e.downloadId === info.downloadId);
      if (at >= 0) {
        const known = entries[at]!;
        entries[at] = {
          ...known,
          url: info.url || known.url,
          fileName: info.fileName || known.fileName,
          path: info.path || known.path,
          state: info.state,
          downloaded: info.downloaded,
          total: info.total !== 0 ? info.total : known.total,
          speed: isRunning(info) ? known.speed : 0,
        };
      } else {
        entries.push({
          downloadId: info.downloadId,
          productId: productOfId(info.downloadId),
          name: nameFor(info.downloadId, info.fileName),
          url: info.url,
          fileName: info.fileName,
          path: info.path,
          state: info.state,
          downloaded: info.downloaded,
          total: info.total,
          speed: 0,
          startedAt: startedAtOf(info.downloadId),
        });
      }
    }
    put(entries.sort((a, b) => b.startedAt - a.startedAt));
  }

  const actions = {
    /** Puts a download at the top, in place of an entry it continues (a retry) or of its own id. */
    addDownload(entry: DownloadEntry, replacing?: string) {
      put([entry, ...list().filter((e) => e.downloadId !== entry.downloadId && e.downloadId !== replacing)]);
    },

    /** Reads the core's tasks of this run into the list: states, reasons, sizes and paths. */
    refreshDownloads(): Promise<void> {
      // one request at a time; a burst of final events asks once
      refreshing ??= bridge
        .invoke('list_downloads')
        .then(merge, () => {})
        .finally(() => (refreshing = null));
      return refreshing;
    },

    /** Follows one progress event; an end or an unknown task is read back from the core. */
    downloadProgress(e: DownloadProgress): Promise<void> | null {
      const at = list().findIndex((entry) => entry.downloadId === e.downloadId);
      if (at < 0) return actions.refreshDownloads();
      const known = list()[at]!;
      const running = e.state === 'running';
      const updated: DownloadEntry = {
        ...known,
        // the reason of a failure arrives with the core's record
        state: e.state === 'failed' && isFailed(known) ? known.state : e.state,
        downloaded: e.downloaded,
        total: e.total !== 0 ? e.total : known.total,
        // smoothed: single intervals of 200 ms jump with the network
        speed: running ? (known.speed > 0 ? known.speed * 0.6 + e.speed * 0.4 : e.speed) : 0,
      };
      const entries = [...list()];
      entries[at] = updated;
      put(entries, !running || !isRunning(known));
      return endStates.has(e.state) ? actions.refreshDownloads() : null;
    },

    /** Starts a direct link; resolves with its id, rejects with the core's text. */
    async startCustomDownload(url: string, replacing?: string): Promise<string> {
      const { downloadId } = await bridge.invoke('start_custom_download', { url });
      if (!list().some((e) => e.downloadId === downloadId)) {
        const fileName = fileNameFromLink(url);
        actions.addDownload(
          {
            downloadId,
            productId: null,
            name: fileName,
            url,
            fileName,
            path: '',
            state: 'running',
            downloaded: 0,
            total: 0,
            speed: 0,
            startedAt: startedAtOf(downloadId),
          },
          replacing,
        );
      }
      return downloadId;
    },

    /** Stops a running download; the core deletes its partial file. Resolves with an error text or null. */
    async cancelDownload(downloadId: string): Promise<string | null> {
      try {
        await bridge.invoke('cancel_download', { downloadId });
        return null;
      } catch (e) {
        return errorText(e);
      }
    },

    /** Shows the downloaded file in its folder. Resolves with an error text or null. */
    async openDownloadFolder(path: string): Promise<string | null> {
      try {
        await bridge.invoke('open_folder', { path });
        return null;
      } catch (e) {
        return errorText(e);
      }
    },

    removeDownload(downloadId: string) {
      put(list().filter((e) => e.downloadId !== downloadId || isRunning(e)));
    },

    clearFinishedDownloads() {
      put(list().filter(isRunning));
    },
  };

  return actions;
}
