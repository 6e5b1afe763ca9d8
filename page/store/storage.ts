// Small display preferences in the web view's local storage. A missing key, or storage that is not
// available at all, reads as empty; a write that fails is dropped.

export const storageKeys = {
  nickname: 'velmora.nickname',
  avatar: 'velmora.avatar',
  githubNotice: 'velmora.githubNotice',
  wizardDone: 'velmora.wizardDone',
  downloads: 'velmora.downloads',
} as const;

export type StorageKey = (typeof storageKeys)[keyof typeof storageKeys];

export interface KeyValueStore {
  read(key: StorageKey): string;
  write(key: StorageKey, value: string): void;
  available(): boolean;
}

function backing(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export const localStore: KeyValueStore = {
  read(key) {
    try {
      return backing()?.getItem(key) ?? '';
    } catch {
      return '';
    }
  },
  write(key, value) {
    try {
      backing()?.setItem(key, value);
    } catch {
      // full or forbidden: the preference lasts for this run only
    }
  },
  available: () => backing() !== null,
};

export function memoryStore(initial: Partial<Record<StorageKey, string>> = {}): KeyValueStore {
  const values = new Map<string, string>(Object.entries(initial));
  return {
    read: (key) => values.get(key) ?? '',
    write: (key, value) => void values.set(key, value),
    available: () => true,
  };
}
