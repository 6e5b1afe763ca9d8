import { errorText } from './bridge';
import { errorInfoOf } from './failure';
import { fileNameFromLink } from './format';
import { findProduct } from './products';
import type { DownloadEntry, StoreCore } from './state';
import { storageKeys, type KeyValueStore } from './storage';
import { t } from './texts';
import type { DownloadProgress, DownloadTaskInfo, ErrorInfo } from './types';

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
export const isPaused = (entry: { state: string }) => entry.state === 'paused';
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
    const error = errorInfoOf(r.error);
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
      ...(text(r.version) !== null ? { version: text(r.version)! } : {}),
      ...(error ? { error } : {}),
      ...(r.verified === true ? { verified: true } : {}),
    });
  }
  return entries.slice(0, HISTORY_LIMIT);
}

/** The downloads list: every product and direct-link download of this and earlier runs. */
export function createDownloads(core: StoreCore, storage: KeyValueStore) {
  const { bridge, set } = core;
  const list = () => core.state().downloads;
  let refreshing: Promise<void> | null = null;
  let again: Promise<void> | null = null;
  let savedAt = 0;
  // When each download last changed by an event or by the page: a task list the core wrote
  // before that is older news for it.
  let clock = 0;
  const changedAt = new Map<string, number>();
  const touch = (downloadId: string) => changedAt.set(downloadId, ++clock);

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

  /** `askedAt`: the clock when the list was asked for. */
  function merge(infos: DownloadTaskInfo[], askedAt: number): void {
    const entries = [...list()];
    for (const info of infos) {
      const at = entries.findIndex((e) => e.downloadId === info.downloadId);
      const error = errorInfoOf(info);
      if (at >= 0) {
        const known = entries[at]!;
        const stale = (changedAt.get(info.downloadId) ?? 0) > askedAt;
        // a pause ends the task "cancelled" in the core; the page knows it is only paused
        const paused = isPaused(known) && info.state === 'cancelled';
        // from a stale list only what events do not carry: names, the path and a failure's reason
        const reasonOnly = stale && isFailed(known) && !failureOf(known) && isFailed(info);
        const takeState = !paused && (!stale || reasonOnly);
        entries[at] = {
          ...known,
          url: info.url || known.url,
          fileName: info.fileName || known.fileName,
          path: info.path || known.path,
          ...(takeState
            ? {
                state: info.state,
                downloaded: info.downloaded,
                total: info.total !== 0 ? info.total : known.total,
                speed: isRunning(info) ? known.speed : 0,
              }
            : {}),
          ...(error && takeState ? { error } : {}),
          ...(info.verified === true ? { verified: true } : {}),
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
          ...(error ? { error } : {}),
          ...(info.verified === true ? { verified: true } : {}),
        });
      }
    }
    put(entries.sort((a, b) => b.startedAt - a.startedAt));
  }

  function request(): Promise<void> {
    const askedAt = clock;
    return bridge.invoke('list_downloads').then(
      (infos) => merge(infos, askedAt),
      () => {},
    );
  }

  const actions = {
    /** Puts a download at the top, in place of an entry it continues (a retry) or of its own id. */
    addDownload(entry: DownloadEntry, replacing?: string) {
      touch(entry.downloadId);
      put([entry, ...list().filter((e) => e.downloadId !== entry.downloadId && e.downloadId !== replacing)]);
    },

    /** Reads the core's tasks of this run into the list: states, reasons, sizes and paths. */
    refreshDownloads(): Promise<void> {
      // one request at a time; one asked for meanwhile goes once after it, since the list in
      // flight may predate what the caller has seen
      if (!refreshing) {
        refreshing = request().finally(() => (refreshing = null));
        return refreshing;
      }
      again ??= refreshing.then(() => {
        again = null;
        return actions.refreshDownloads();
      });
      return again;
    },

    /** A state only the page knows ("paused"), or an end it brought about itself. */
    markState(downloadId: string, state: 'paused' | 'cancelled') {
      const entries = list();
      const at = entries.findIndex((e) => e.downloadId === downloadId);
      if (at < 0) return;
      touch(downloadId);
      put(entries.map((e, i) => (i === at ? { ...e, state, speed: 0 } : e)));
    },

    /** Follows one progress event; an end or an unknown task is read back from the core. */
    downloadProgress(e: DownloadProgress): Promise<void> | null {
      const at = list().findIndex((entry) => entry.downloadId === e.downloadId);
      if (at < 0) return actions.refreshDownloads();
      const known = list()[at]!;
      touch(e.downloadId);
      const running = e.state === 'running';
      // the core ends a paused task "cancelled"; a late figure of it changes nothing either
      if (isPaused(known) && (e.state === 'cancelled' || running)) return null;
      const error: ErrorInfo | null = e.state.startsWith('failed') ? errorInfoOf(e) : null;
      const updated: DownloadEntry = {
        ...known,
        // the reason of a failure arrives with the core's record
        state: e.state === 'failed' && isFailed(known) ? known.state : e.state,
        ...(error ? { error } : {}),
        ...(e.state === 'done' && e.verified === true ? { verified: true } : {}),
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
      const fileName = fileNameFromLink(url);
      set({ status: t('status.downloadingName', { name: fileName }), statusSubject: { downloadId } });
      const known = list().find((e) => e.downloadId === downloadId);
      // the same link again: the core joined its running task, or resumes the file of an ended one
      if (known && !isRunning(known)) {
        touch(downloadId);
        put(list().map((e) => (e.downloadId === downloadId ? { ...e, state: 'running', speed: 0 } : e)));
      }
      if (!known) {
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

    /** Stops a running or paused download; the core deletes its partial file. Resolves with an error text or null. */
    async cancelDownload(downloadId: string): Promise<string | null> {
      const known = list().find((e) => e.downloadId === downloadId);
      // a paused task has ended in the core already: no event will say it is cancelled now
      if (known && isPaused(known)) actions.markState(downloadId, 'cancelled');
      try {
        await bridge.invoke('cancel_download', { downloadId });
        return null;
      } catch (e) {
        return errorText(e);
      }
    },

    /** Stops a running download and keeps its partial file. Resolves with an error text or null. */
    async pauseDownload(downloadId: string): Promise<string | null> {
      const known = list().find((e) => e.downloadId === downloadId);
      if (!known || !isRunning(known)) return null;
      actions.markState(downloadId, 'paused');
      set({ status: t('status.paused', { name: known.name }), statusSubject: { downloadId } });
      try {
        await bridge.invoke('cancel_download', { downloadId, keepFile: true });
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
      // a paused download has not finished: it waits for 继续
      put(list().filter((e) => isRunning(e) || isPaused(e)));
    },
  };

  return actions;
}
