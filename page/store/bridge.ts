import type {
  Catalog,
  InstallEnded,
  DownloadProgress,
  DownloadTaskInfo,
  GithubFixStatus,
  InstalledApp,
  IpProbe,
  Settings,
  ShortcutResult,
  StartDownloadResult,
} from './types';

type NoArgs = Record<string, never>;

/** The 21 commands of the core with their arguments and results. */
export interface Commands {
  fetch_catalog: { args: { force: boolean }; result: Catalog };
  list_installed: { args: { checkRunning?: boolean }; result: InstalledApp[] };
  launch_app: { args: { productId: string }; result: true };
  uninstall_app: { args: { productId: string; removeFiles?: boolean }; result: boolean };
  start_download: {
    // url, sha256 and targetName are accepted and ignored by the core; the page sends url.
    args: { productId: string; channel: string; url?: string; sha256?: string; targetName?: string };
    result: StartDownloadResult;
  };
  /** `keepFile`: a pause; the partial file stays and the same download resumes it. */
  cancel_download: { args: { downloadId: string; keepFile?: boolean }; result: boolean };
  start_custom_download: { args: { url: string }; result: StartDownloadResult };
  list_downloads: { args: NoArgs; result: DownloadTaskInfo[] };
  install_msi: { args: { downloadId: string }; result: true };
  extract_portable: { args: { downloadId: string; targetDir: string }; result: true };
  create_shortcuts: {
    args: { productId: string; targetDir: string; startMenu: boolean; desktop: boolean; taskbar: boolean };
    result: ShortcutResult;
  };
  fix_github_probe: { args: NoArgs; result: IpProbe[] };
  fix_github_status: { args: NoArgs; result: GithubFixStatus };
  fix_github_apply: { args: { ip: string }; result: GithubFixStatus };
  fix_github_restore: { args: NoArgs; result: GithubFixStatus };
  get_settings: { args: NoArgs; result: Settings };
  set_settings: { args: { settings: Settings }; result: Settings };
  scan_folder: { args: { path: string }; result: InstalledApp[] };
  /** Opens at `startDir` (or the nearest folder above it that exists) when given. */
  pick_folder: { args: { startDir?: string }; result: string | null };
  open_folder: { args: { path: string }; result: true };
  open_url: { args: { url: string }; result: true };
}

export type CommandName = keyof Commands;

/** Every command name, kept as a value so that it can be compared with the core's table. */
export const commandNames = [
  'fetch_catalog',
  'list_installed',
  'launch_app',
  'uninstall_app',
  'start_download',
  'cancel_download',
  'start_custom_download',
  'list_downloads',
  'install_msi',
  'extract_portable',
  'create_shortcuts',
  'fix_github_probe',
  'fix_github_status',
  'fix_github_apply',
  'fix_github_restore',
  'get_settings',
  'set_settings',
  'scan_folder',
  'pick_folder',
  'open_folder',
  'open_url',
] as const satisfies readonly CommandName[];

// Fails to compile when a command is added to the interface but not to the list.
type Missing = Exclude<CommandName, (typeof commandNames)[number]>;
const allListed: [Missing] extends [never] ? true : Missing = true;
void allListed;

export interface Events {
  'download://progress': DownloadProgress;
  'install://ended': InstallEnded;
}

export const PROGRESS_EVENT = 'download://progress' satisfies keyof Events;
export const INSTALL_ENDED_EVENT = 'install://ended' satisfies keyof Events;

type ArgsOf<K extends CommandName> = NoArgs extends Commands[K]['args']
  ? [args?: Commands[K]['args']]
  : [args: Commands[K]['args']];

export interface Bridge {
  invoke<K extends CommandName>(cmd: K, ...args: ArgsOf<K>): Promise<Commands[K]['result']>;
  listen<E extends keyof Events>(event: E, handler: (payload: Events[E]) => void): Promise<() => void>;
}

/** What the shell injects as `window.__VELMORA__`. */
interface RawBridge {
  invoke(cmd: string, args: unknown): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __VELMORA__?: RawBridge;
  }
}

export function wrapBridge(raw: RawBridge): Bridge {
  return {
    invoke: (cmd, ...args) => raw.invoke(cmd, args[0] ?? {}) as Promise<never>,
    listen: (event, handler) => raw.listen(event, handler as (payload: unknown) => void),
  };
}

/** The core's bridge, or null when the page runs outside the program (preview mode). */
export function findBridge(win: Window | undefined = typeof window === 'undefined' ? undefined : window): Bridge | null {
  const raw = win?.__VELMORA__;
  if (!raw || typeof raw.invoke !== 'function' || typeof raw.listen !== 'function') return null;
  return wrapBridge(raw);
}

/** The core rejects with its error text; anything else is turned into text as well. */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === 'object') {
    // a front end that passes the reply's envelope on: the text is its `err`
    const r = reason as { err?: unknown; message?: unknown };
    if (typeof r.err === 'string') return r.err;
    if ('message' in r) return String(r.message);
  }
  return String(reason);
}
