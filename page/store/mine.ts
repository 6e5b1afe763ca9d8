import { errorText, PROGRESS_EVENT, type Bridge } from './bridge';
import { fileNameFromLink } from './format';
import { PreviewNotice, previewBridge } from './preview';
import { localStore, storageKeys, type KeyValueStore } from './storage';
import { t } from './texts';
import type { DownloadProgress, DownloadTaskInfo, GithubFixStatus, IpProbe } from './types';

export interface MineState {
  nickname: string;
  avatar: string;
  noticeOpen: boolean;
  probes: IpProbe[];
  repair: GithubFixStatus | null;
  repairMessage: string;
  busy: boolean;
  link: string;
  tasks: DownloadTaskInfo[];
  downloaderMessage: string;
  startPending: boolean;
}

/** A preview notice is shown as it is; a failure of the core inside the action's own sentence. */
function failureText(reason: unknown, sentence: (error: string) => string): string {
  return reason instanceof PreviewNotice ? reason.message : sentence(errorText(reason));
}

/** The My panel's own state; it outlives the panel so that reopening keeps what was there. */
export function createMineStore(deps: { bridge: Bridge | null; storage?: KeyValueStore }) {
  const bridge = deps.bridge ?? previewBridge;
  const storage = deps.storage ?? localStore;
  let state: MineState = {
    nickname: storage.read(storageKeys.nickname),
    avatar: storage.read(storageKeys.avatar),
    noticeOpen: false,
    probes: [],
    repair: null,
    repairMessage: '',
    busy: false,
    link: '',
    tasks: [],
    downloaderMessage: '',
    startPending: false,
  };
  const listeners = new Set<() => void>();
  let unlisten: (() => void) | null = null;
  let openCount = 0;

  function set(patch: Partial<MineState>): void {
    state = { ...state, ...patch };
    for (const fn of listeners) fn();
  }

  const actions = {
    async opened() {
      const opening = ++openCount;
      panelOpen = true;
      bridge
        .listen(PROGRESS_EVENT, (e) => actions.handleProgress(e))
        .then((stop) => {
          // the panel may have closed before the subscription was in place
          if (opening === openCount && panelOpen) unlisten = stop;
          else stop();
        })
        .catch(() => {});
      await Promise.all([
        bridge.invoke('fix_github_status').then(
          (repair) => set({ repair }),
          () => set({ repair: null }),
        ),
        bridge.invoke('list_downloads').then(
          (tasks) => set({ tasks }),
          () => set({ tasks: [] }),
        ),
      ]);
    },

    closed() {
      panelOpen = false;
      openCount++;
      unlisten?.();
      unlisten = null;
    },

    handleProgress(e: DownloadProgress) {
      const known = state.tasks.find((task) => task.downloadId === e.downloadId);
      if (!known) return;
      // A download started here is listed before the core has said where its file goes; once it
      // is done, the core's record has the path its open-folder button needs.
      if (e.state === 'done' && known.path === '') {
        bridge.invoke('list_downloads').then(
          (listed) => {
            const path = listed.find((task) => task.downloadId === e.downloadId)?.path ?? '';
            if (path === '') return;
            set({ tasks: state.tasks.map((task) => (task.downloadId === e.downloadId ? { ...task, path } : task)) });
          },
          () => {},
        );
      }
      set({
        tasks: state.tasks.map((task) =>
          task.downloadId === e.downloadId
            ? { ...task, state: e.state, downloaded: e.downloaded, total: e.total !== 0 ? e.total : task.total }
            : task,
        ),
      });
    },

    /** Closes the first-use notice for good; its button goes on with the probe it stood before. */
    confirmNotice(thenProbe = false) {
      storage.write(storageKeys.githubNotice, '1');
      set({ noticeOpen: false });
      if (thenProbe) void actions.probe();
    },

    setNickname(nickname: string) {
      set({ nickname });
    },
    saveNickname() {
      const nickname = state.nickname.trim();
      storage.write(storageKeys.nickname, nickname);
      set({ nickname });
    },
    setAvatar(dataUrl: string) {
      if (!dataUrl) return;
      storage.write(storageKeys.avatar, dataUrl);
      set({ avatar: dataUrl });
    },

    async probe() {
      if (state.busy) return;
      // the first probe explains the repair first
      if (storage.read(storageKeys.githubNotice) !== '1') {
        set({ noticeOpen: true });
        return;
      }
      set({ busy: true, probes: [] });
      try {
        const probes = await bridge.invoke('fix_github_probe');
        set({
          probes,
          repairMessage: probes.length > 0 ? t('mine.probeHint', { count: probes.length }) : t('mine.probeEmpty'),
        });
      } catch (e) {
        set({ repairMessage: failureText(e, (error) => t('mine.probeFailed', { error })) });
      }
      set({ busy: false });
    },

    async apply(ip: string) {
      if (state.busy) return;
      set({ busy: true });
      try {
        const repair = await bridge.invoke('fix_github_apply', { ip });
        set({ repair, repairMessage: t('mine.applied', { address: ip }) });
      } catch (e) {
        set({ repairMessage: failureText(e, (error) => t('mine.applyFailed', { error })) });
      }
      set({ busy: false });
    },

    async restore() {
      if (state.busy) return;
      set({ busy: true });
      try {
        const repair = await bridge.invoke('fix_github_restore');
        set({ repair, repairMessage: t('mine.restored') });
      } catch (e) {
        set({ repairMessage: failureText(e, (error) => t('mine.restoreFailed', { error })) });
      }
      set({ busy: false });
    },

    setLink(link: string) {
      set({ link });
    },

    async startDownload() {
      const url = state.link.trim();
      if (url === '' || state.startPending) return;
      set({ startPending: true });
      try {
        const { downloadId } = await bridge.invoke('start_custom_download', { url });
        const known = state.tasks.some((task) => task.downloadId === downloadId);
        set({
          link: '',
          downloaderMessage: '',
          tasks: known
            ? state.tasks
            : [
                { downloadId, url, fileName: fileNameFromLink(url), state: 'running', downloaded: 0, total: 0, path: '' },
                ...state.tasks,
              ],
        });
      } catch (e) {
        set({ downloaderMessage: errorText(e) });
      }
      set({ startPending: false });
    },

    async cancel(downloadId: string) {
      try {
        await bridge.invoke('cancel_download', { downloadId });
      } catch (e) {
        set({ downloaderMessage: errorText(e) });
      }
    },

    async openFolder(path: string) {
      try {
        await bridge.invoke('open_folder', { path });
      } catch (e) {
        set({ downloaderMessage: errorText(e) });
      }
    },
  };
  let panelOpen = false;

  return {
    get state(): MineState {
      return state;
    },
    get preview(): boolean {
      return bridge === previewBridge;
    },
    subscribe(fn: () => void): () => void {
      listeners.add(fn);
      return () => void listeners.delete(fn);
    },
    ...actions,
  };
}

export type MineStore = ReturnType<typeof createMineStore>;
