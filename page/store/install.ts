import { errorText } from './bridge';
import { PreviewNotice } from './preview';
import { channelUrl, downloadChannel, findProduct } from './products';
import type { Shortcuts, StoreCore } from './state';
import { t } from './texts';
import type { DownloadProgress, Product } from './types';

/** The install dialog's steps, the product download behind them and its progress. */
export function createInstall(core: StoreCore, refreshInstalled: () => Promise<void>) {
  const { bridge, set } = core;
  const productName = (id: string) => findProduct(core.state().catalog.products, id)?.name || t('common.fallbackName');

  const actions = {
    openInstall(product: Product) {
      const channel = downloadChannel(product);
      if (!channel) {
        set({ status: t('status.noSource', { name: product.name }) });
        return;
      }
      set({
        detailProduct: null,
        installStep: {
          product,
          channel,
          step: 'location',
          targetDir: core.state().settings.downloadDir,
          shortcuts: { startMenu: true, desktop: true, taskbar: false },
        },
      });
    },
    closeInstall() {
      set({ installStep: null });
    },
    setInstallDir(targetDir: string) {
      const step = core.state().installStep;
      if (step) set({ installStep: { ...step, targetDir } });
    },
    toggleShortcut(key: keyof Shortcuts) {
      const step = core.state().installStep;
      if (step) set({ installStep: { ...step, shortcuts: { ...step.shortcuts, [key]: !step.shortcuts[key] } } });
    },

    async browseInstallDir() {
      try {
        const path = await bridge.invoke('pick_folder');
        if (path) actions.setInstallDir(path);
      } catch (e) {
        // lets the preview walk through the whole dialog without a folder chooser
        if (e instanceof PreviewNotice) actions.setInstallDir(t('install.previewFolder'));
        set({ status: errorText(e) });
      }
    },

    async beginDownload() {
      const step = core.state().installStep;
      if (!step || step.step !== 'location') return;
      if (!step.targetDir) {
        set({ status: t('install.locationEmpty') });
        return;
      }
      const { product, channel } = step;
      set({ installStep: null, status: t('status.preparing', { name: product.name }) });
      const url = channelUrl(product, channel);
      try {
        const { downloadId } = await bridge.invoke('start_download', {
          productId: product.id,
          channel,
          ...(url !== '' ? { url } : {}),
        });
        set({
          activeDownload: {
            downloadId,
            productId: product.id,
            channel,
            targetDir: step.targetDir,
            shortcuts: step.shortcuts,
          },
          progress: { downloadId, downloaded: 0, total: 0, speed: 0, state: 'running' },
          status: t('status.downloadingName', { name: product.name }),
        });
      } catch (e) {
        if (e instanceof PreviewNotice) {
          // the preview shows the shortcut step as if the package had been unpacked
          set({ status: e.message, installStep: { ...step, step: 'shortcuts' } });
          return;
        }
        set({ status: errorText(e), activeDownload: null, progress: null });
      }
    },

    setProgress(event: DownloadProgress) {
      const active = core.state().activeDownload;
      if (!active || event.downloadId !== active.downloadId) return;
      set({ progress: event });
      switch (event.state) {
        case 'running':
          set({ status: t('status.downloading') });
          break;
        case 'done':
          void actions.afterDownload(event.downloadId);
          setTimeout(() => {
            if (core.state().progress?.downloadId === event.downloadId) set({ progress: null });
          }, 1500);
          break;
        case 'failed':
          set({ status: t('status.failed'), activeDownload: null });
          break;
        case 'cancelled':
          set({ status: t('status.cancelled'), activeDownload: null, progress: null });
          break;
      }
    },

    async afterDownload(downloadId: string) {
      const active = core.state().activeDownload;
      if (!active || active.downloadId !== downloadId) return;
      const name = productName(active.productId);
      // A newer download may have taken over while this one was being handled.
      const release = () => {
        if (core.state().activeDownload?.downloadId === downloadId) set({ activeDownload: null });
      };
      if (active.channel === 'official') {
        if (core.confirm(t('confirm.installDone', { name }))) {
          try {
            await bridge.invoke('install_msi', { downloadId });
            set({ status: t('status.installLaunched', { name }) });
          } catch (e) {
            set({ status: errorText(e) });
          }
        } else {
          set({ status: t('status.installSkipped') });
        }
        release();
        await refreshInstalled();
        return;
      }
      set({ status: t('status.extracting') });
      try {
        await bridge.invoke('extract_portable', { downloadId, targetDir: active.targetDir });
        await refreshInstalled();
        const product = findProduct(core.state().catalog.products, active.productId);
        set({
          status: t('status.extractedTo', { folder: active.targetDir }),
          installStep: product
            ? {
                product,
                channel: active.channel,
                step: 'shortcuts',
                targetDir: active.targetDir,
                shortcuts: active.shortcuts,
              }
            : null,
        });
      } catch (e) {
        set({ status: errorText(e) });
      }
      release();
    },

    async confirmShortcuts() {
      const step = core.state().installStep;
      if (!step || step.step !== 'shortcuts') return;
      set({ installStep: null });
      const { product, shortcuts, targetDir } = step;
      if (!shortcuts.startMenu && !shortcuts.desktop && !shortcuts.taskbar) {
        set({ status: t('status.installedReady', { name: product.name }) });
        return;
      }
      try {
        const result = await bridge.invoke('create_shortcuts', { productId: product.id, targetDir, ...shortcuts });
        set({
          status:
            result.messages.length > 0
              ? t('status.shortcutsPartial', { messages: result.messages.join('；') })
              : t('status.shortcutsDone'),
        });
      } catch (e) {
        set({ status: errorText(e) });
      }
    },

    skipShortcuts() {
      const step = core.state().installStep;
      set({ installStep: null });
      if (step) set({ status: t('status.installedReady', { name: step.product.name }) });
    },

    async cancelActiveDownload() {
      const active = core.state().activeDownload;
      if (!active) return;
      await bridge.invoke('cancel_download', { downloadId: active.downloadId }).catch(() => {});
      set({ activeDownload: null, progress: null, status: t('status.cancelled') });
    },
  };

  return actions;
}
