import type { Bridge, CommandName, Commands } from './bridge';
import { builtInCatalog, builtInInstalled } from './catalog';
import { findProduct } from './products';
import { t } from './texts';

/**
 * The preview's refusal of something only the core can do. Its text is shown as it is, never
 * inside a failure message, and a flow that would go on after the core's answer goes on.
 */
export class PreviewNotice extends Error {}

const refuse = (text: string) => Promise.reject(new PreviewNotice(text));
const previewData = () => refuse(t('status.previewData'));
const nameOf = (id: string) => findProduct(builtInCatalog.products, id)?.name || t('common.fallbackName');
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

type Answers = { [K in CommandName]: (args: Commands[K]['args']) => Promise<Commands[K]['result']> };

const answers: Answers = {
  // A forced refresh pretends to check for a while, as the core would.
  fetch_catalog: async ({ force }) => {
    if (force) await sleep(900);
    return previewData();
  },
  list_installed: async () =>
    Object.entries(builtInInstalled).map(([productId, version]) => ({
      productId,
      version,
      installLocation: null,
      executable: null,
      uninstallString: null,
      source: 'preview',
    })),
  launch_app: ({ productId }) => refuse(t('status.previewLaunch', { name: nameOf(productId) })),
  uninstall_app: ({ productId }) => refuse(t('status.previewUninstall', { name: nameOf(productId) })),
  start_download: () => refuse(t('status.previewInstall')),
  cancel_download: async () => true,
  start_custom_download: previewData,
  list_downloads: async () => [],
  install_msi: () => refuse(t('status.previewInstall')),
  extract_portable: () => refuse(t('status.previewInstall')),
  create_shortcuts: () => refuse(t('status.previewInstall')),
  fix_github_probe: previewData,
  fix_github_status: previewData,
  fix_github_apply: previewData,
  fix_github_restore: previewData,
  get_settings: previewData,
  set_settings: previewData,
  scan_folder: previewData,
  pick_folder: previewData,
  open_folder: async () => true,
  open_url: previewData,
};

/** Stands in for the core when the page runs outside the program: built-in data, no side effects. */
export const previewBridge: Bridge = {
  invoke: (cmd, ...args) => (answers[cmd] as (a: unknown) => Promise<never>)(args[0] ?? {}),
  listen: () => Promise.resolve(() => {}),
};
