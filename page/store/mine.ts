import { errorText, type Bridge } from './bridge';
import { PreviewNotice, previewBridge } from './preview';
import { localStore, storageKeys, type KeyValueStore } from './storage';
import { t } from './texts';
import type { GithubFixStatus, IpProbe } from './types';

/** The page's one downloads list, which the panel's downloader adds to and reads again. */
export interface DownloadsAccess {
  startCustomDownload(url: string): Promise<string>;
  refreshDownloads(): Promise<void>;
}

export interface MineState {
  nickname: string;
  avatar: string;
  noticeOpen: boolean;
  probes: IpProbe[];
  repair: GithubFixStatus | null;
  repairMessage: string;
  busy: boolean;
  link: string;
  downloaderMessage: string;
  startPending: boolean;
}

/** A preview notice is shown as it is; a failure of the core inside the action's own sentence. */
function failureText(reason: unknown, sentence: (error: string) => string): string {
  return reason instanceof PreviewNotice ? reason.message : sentence(errorText(reason));
}

/** The My panel's own state; it outlives the panel so that reopening keeps what was there. */
export function createMineStore(deps: { bridge: Bridge | null; storage?: KeyValueStore; downloads: DownloadsAccess }) {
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
    downloaderMessage: '',
    startPending: false,
  };
  const listeners = new Set<() => void>();
  const { downloads } = deps;

  function set(patch: Partial<MineState>): void {
    state = { ...state, ...patch };
    for (const fn of listeners) fn();
  }

  const actions = {
    async opened() {
      await Promise.all([
        bridge.invoke('fix_github_status').then(
          (repair) => set({ repair }),
          () => set({ repair: null }),
        ),
        downloads.refreshDownloads(),
      ]);
    },

    closed() {
      // the downloads list follows progress from start-up, open or not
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
        await downloads.startCustomDownload(url);
        set({ link: '', downloaderMessage: '' });
      } catch (e) {
        set({ downloaderMessage: errorText(e) });
      }
      set({ startPending: false });
    },

    /** A line under the downloads list: what an action on an entry answered. */
    setDownloaderMessage(downloaderMessage: string) {
      set({ downloaderMessage });
    },
  };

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
