import { errorText } from './bridge';
import { failureOf, productOfId, type createDownloads } from './downloads';
import { describeFailure } from './failure';
import { folderNameOf, folderOf, folderRelation, joinFolder } from './folders';
import { PreviewNotice } from './preview';
import { channelUrl, downloadChannel, findProduct, productStatus, type Channel } from './products';
import type { InstallJob, InstallStep, Shortcuts, StoreCore, VersionChange } from './state';
import { t } from './texts';
import type { DownloadProgress, Product } from './types';

type Downloads = ReturnType<typeof createDownloads>;

/** A dialog step or a confirmation that waits until no dialog of the page is open. */
type Turn = { kind: 'step'; step: InstallStep } | { kind: 'confirm'; productId: string; downloadId: string };

const defaultShortcuts = (): Shortcuts => ({ startMenu: true, desktop: true, taskbar: false });

/** The core's file name of a channel's download, as its start command derives it, or '' when it invents one. */
function fileNameOfUrl(url: string): string {
  const last = (url.split('?', 1)[0] ?? '').split('/').pop() ?? '';
  return last.includes('.') ? last : '';
}

/**
 * The install dialog's steps and one install job per product: each downloads, then installs, on
 * its own; their dialog steps and confirmations come one after the other.
 */
export function createInstall(core: StoreCore, refreshInstalled: () => Promise<void>, downloads: Downloads) {
  const { bridge, set } = core;
  const state = () => core.state();
  const productName = (id: string) => findProduct(state().catalog.products, id)?.name || t('common.fallbackName');
  const queue: Turn[] = [];
  let advanceScheduled = false;
  let advancing = false;
  // The last event of each download whose start the core had not answered yet: replayed then.
  const early = new Map<string, DownloadProgress>();

  const jobOf = (productId: string) => state().jobs.find((j) => j.productId === productId);
  const jobOfDownload = (downloadId: string) => state().jobs.find((j) => j.downloadId === downloadId);
  function patchJob(productId: string, patch: Partial<InstallJob>): void {
    set({ jobs: state().jobs.map((j) => (j.productId === productId ? { ...j, ...patch } : j)) });
  }
  function dropJob(productId: string): void {
    set({ jobs: state().jobs.filter((j) => j.productId !== productId) });
  }

  function dialogOpen(): boolean {
    const s = state();
    return s.installStep !== null || s.detailProduct !== null || s.showMine || s.showSettings || s.showDownloads;
  }

  function enqueue(turn: Turn): void {
    queue.push(turn);
    actions.afterChange();
  }

  function advance(): void {
    if (advancing) return;
    advancing = true;
    try {
      while (queue.length > 0 && !dialogOpen()) {
        const turn = queue.shift()!;
        if (turn.kind === 'step') set({ installStep: turn.step });
        else void confirmInstall(turn.productId, turn.downloadId);
      }
    } finally {
      advancing = false;
    }
  }

  function versionChange(product: Product): VersionChange | null {
    const local = state().installed[product.id] ?? '';
    return productStatus(product, state().installed) === 'update_available' ? { from: local, to: product.version } : null;
  }

  /** Where a product goes: the folder it is installed in, else a folder of its own in the default one. */
  function proposedFolder(product: Product): string {
    const recorded = state().installLocations[product.id];
    if (recorded) return recorded;
    const base = state().settings.downloadDir;
    return base ? joinFolder(base, folderNameOf(product.name)) : '';
  }

  /** The question to ask before unpacking into a folder that is known to hold other files, or null. */
  function folderQuestion(folder: string, product: Product): string | null {
    const locations = state().installLocations;
    const own = locations[product.id];
    if (own && folderRelation(folder, own) === 'same') return null;
    for (const [id, location] of Object.entries(locations)) {
      if (id === product.id) continue;
      const relation = folderRelation(folder, location);
      if (relation === 'same' || relation === 'inside') return t('confirm.folderTaken', { folder, other: productName(id) });
      if (relation === 'contains') return t('confirm.folderShared', { folder });
    }
    // the default folder holds every product's folder, the download folder the installers
    const shared = [state().settings.downloadDir, ...state().downloads.map((d) => folderOf(d.path))];
    if (shared.some((f) => folderRelation(folder, f) === 'same')) return t('confirm.folderShared', { folder });
    return null;
  }

  function locationStep(product: Product, channel: Channel): InstallStep {
    return {
      product,
      channel,
      step: 'location',
      // the installer chooses its own place: the official route has no folder
      targetDir: channel === 'github' ? proposedFolder(product) : '',
      shortcuts: defaultShortcuts(),
      update: versionChange(product),
    };
  }

  function failDownload(job: InstallJob): void {
    const name = productName(job.productId);
    const reason = failureOf(state().downloads.find((d) => d.downloadId === job.downloadId) ?? { state: '' });
    const text = reason ? t('status.failedReason', { name, reason: describeFailure(reason).text }) : t('status.failed');
    set({ status: text });
    core.notify(t('notify.downloadFailed', { name }), reason ? describeFailure(reason).text : t('status.failed'));
  }

  /** `shown`: the product as the dialog showed it; otherwise the catalog's. `replacing`: the list entry it continues. */
  async function startJob(
    spec: Pick<InstallJob, 'productId' | 'channel' | 'targetDir' | 'shortcuts' | 'update'>,
    options: { shown?: Product; replacing?: string } = {},
  ) {
    const { replacing } = options;
    const product = options.shown ?? findProduct(state().catalog.products, spec.productId);
    const name = productName(spec.productId);
    const job: InstallJob = { ...spec, downloadId: null, phase: 'starting', failure: null, failedAt: null };
    set({ jobs: [...state().jobs.filter((j) => j.productId !== spec.productId), job] });
    const url = product ? channelUrl(product, spec.channel) : '';
    try {
      const { downloadId } = await bridge.invoke('start_download', {
        productId: spec.productId,
        channel: spec.channel,
        ...(url !== '' ? { url } : {}),
      });
      patchJob(spec.productId, { downloadId, phase: 'downloading' });
      downloads.addDownload(
        {
          downloadId,
          productId: spec.productId,
          name,
          url,
          fileName: fileNameOfUrl(url),
          path: '',
          state: 'running',
          downloaded: 0,
          total: product?.[spec.channel]?.size ?? 0,
          speed: 0,
          startedAt: Date.now(),
          channel: spec.channel,
          ...(spec.channel === 'github' ? { targetDir: spec.targetDir } : {}),
        },
        replacing,
      );
      set({ status: t('status.downloadingName', { name }) });
      const missed = early.get(downloadId);
      early.delete(downloadId);
      if (missed) {
        void downloads.downloadProgress(missed);
        actions.setProgress(missed);
      }
    } catch (e) {
      if (e instanceof PreviewNotice) {
        // the preview shows the shortcut step as if the package had been unpacked
        dropJob(spec.productId);
        set({ status: e.message });
        if (product) enqueue({ kind: 'step', step: { ...locationStep(product, spec.channel), ...spec, step: 'shortcuts' } });
        return;
      }
      patchJob(spec.productId, { phase: 'failed', failure: errorText(e), failedAt: 'download' });
      set({ status: errorText(e) });
    }
  }

  async function confirmInstall(productId: string, downloadId: string): Promise<void> {
    const name = productName(productId);
    if (core.confirm(t('confirm.installDone', { name }))) {
      patchJob(productId, { phase: 'installing' });
      try {
        await bridge.invoke('install_msi', { downloadId });
        set({ status: t('status.installLaunched', { name }) });
        dropJob(productId);
      } catch (e) {
        patchJob(productId, { phase: 'failed', failure: errorText(e), failedAt: 'install' });
        set({ status: errorText(e) });
      }
    } else {
      dropJob(productId);
      set({ status: t('status.installSkipped') });
    }
    await refreshInstalled();
  }

  const actions = {
    /** Called after every change of the store: a waiting step goes on once no dialog is open. */
    afterChange() {
      if (queue.length === 0 || advanceScheduled) return;
      advanceScheduled = true;
      queueMicrotask(() => {
        advanceScheduled = false;
        advance();
      });
    },

    openInstall(product: Product) {
      const channel = downloadChannel(product);
      if (!channel) {
        set({ status: t('status.noSource', { name: product.name }) });
        return;
      }
      const job = jobOf(product.id);
      // a product on its way shows it on its card; only a failed one starts over here
      if (job && job.phase !== 'failed') return;
      if (job) dropJob(product.id);
      set({ detailProduct: null, installStep: locationStep(product, channel) });
    },
    closeInstall() {
      set({ installStep: null });
    },
    setInstallDir(targetDir: string) {
      const step = state().installStep;
      if (step) set({ installStep: { ...step, targetDir } });
    },
    toggleShortcut(key: keyof Shortcuts) {
      const step = state().installStep;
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
      const step = state().installStep;
      if (!step || step.step !== 'location') return;
      const { product, channel } = step;
      if (channel === 'github') {
        if (!step.targetDir) {
          set({ status: t('install.locationEmpty') });
          return;
        }
        const question = folderQuestion(step.targetDir, product);
        // declined: the dialog stays, another folder can be chosen
        if (question && !core.confirm(question)) return;
      }
      set({ installStep: null, status: t('status.preparing', { name: product.name }) });
      await startJob(
        { productId: product.id, channel, targetDir: step.targetDir, shortcuts: step.shortcuts, update: step.update },
        { shown: product },
      );
    },

    /** Every product with an update gets its job: to its own folder, one after the other where a step asks. */
    updateAll() {
      const due = state().catalog.products.filter(
        (p) => productStatus(p, state().installed) === 'update_available' && downloadChannel(p) && !jobOf(p.id),
      );
      if (due.length === 0) return;
      set({ status: t('status.updatingAll', { count: due.length }) });
      for (const product of due) {
        const step = locationStep(product, downloadChannel(product)!);
        const recorded = !!state().installLocations[product.id];
        // a product without a folder of its record asks where, as a single update would
        if (step.channel === 'github' && (!step.targetDir || (!recorded && folderQuestion(step.targetDir, product)))) {
          enqueue({ kind: 'step', step });
          continue;
        }
        void startJob({ productId: product.id, channel: step.channel, targetDir: step.targetDir, shortcuts: step.shortcuts, update: step.update });
      }
    },

    setProgress(event: DownloadProgress) {
      const job = jobOfDownload(event.downloadId);
      if (!job) {
        const waiting = productOfId(event.downloadId);
        if (waiting && jobOf(waiting)?.phase === 'starting') early.set(event.downloadId, event);
        return;
      }
      switch (event.state) {
        case 'running':
          if (state().status !== t('status.downloading')) set({ status: t('status.downloading') });
          break;
        case 'done':
          void actions.afterDownload(event.downloadId);
          break;
        case 'failed': {
          patchJob(job.productId, { phase: 'failed', failure: null, failedAt: 'download' });
          set({ status: t('status.failed') });
          // the reason is in the task's record
          void downloads.refreshDownloads().then(() => {
            const now = jobOf(job.productId);
            if (now?.phase === 'failed' && now.downloadId === event.downloadId) failDownload(now);
          });
          break;
        }
        case 'cancelled':
          dropJob(job.productId);
          set({ status: t('status.cancelled') });
          break;
      }
    },

    async afterDownload(downloadId: string) {
      const job = jobOfDownload(downloadId);
      if (!job) return;
      const name = productName(job.productId);
      if (job.channel === 'official') {
        patchJob(job.productId, { phase: 'waiting' });
        core.notify(t('notify.readyToInstall', { name }), '');
        enqueue({ kind: 'confirm', productId: job.productId, downloadId });
        return;
      }
      patchJob(job.productId, { phase: 'installing' });
      set({ status: t('status.extracting') });
      try {
        await bridge.invoke('extract_portable', { downloadId, targetDir: job.targetDir });
        await refreshInstalled();
        dropJob(job.productId);
        set({ status: t('status.extractedTo', { folder: job.targetDir }) });
        core.notify(t('notify.installed', { name }), job.targetDir);
        const product = findProduct(state().catalog.products, job.productId);
        if (product) {
          enqueue({
            kind: 'step',
            step: { product, channel: job.channel, step: 'shortcuts', targetDir: job.targetDir, shortcuts: job.shortcuts, update: job.update },
          });
        }
      } catch (e) {
        patchJob(job.productId, { phase: 'failed', failure: errorText(e), failedAt: 'install' });
        set({ status: errorText(e) });
        core.notify(t('notify.downloadFailed', { name }), describeFailure(errorText(e)).text);
      }
    },

    async confirmShortcuts() {
      const step = state().installStep;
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
      const step = state().installStep;
      set({ installStep: null });
      if (step) set({ status: t('status.installedReady', { name: step.product.name }) });
    },

    /** Stops a product's download; the core deletes the partial file. */
    async cancelJob(productId: string) {
      const job = jobOf(productId);
      if (!job || job.phase !== 'downloading' || !job.downloadId) return;
      dropJob(productId);
      set({ status: t('status.cancelled') });
      await bridge.invoke('cancel_download', { downloadId: job.downloadId }).catch(() => {});
    },

    /** A failed job again: its download continues from the partial file, or its install runs again. */
    async retryJob(productId: string) {
      const job = jobOf(productId);
      if (!job || job.phase !== 'failed') return;
      if (job.failedAt === 'install' && job.downloadId) {
        patchJob(productId, { phase: 'downloading', failure: null, failedAt: null });
        await actions.afterDownload(job.downloadId);
        return;
      }
      set({ status: t('status.preparing', { name: productName(productId) }) });
      await startJob(job, { replacing: job.downloadId ?? undefined });
    },

    dismissJob(productId: string) {
      if (jobOf(productId)?.phase === 'failed') dropJob(productId);
    },

    /** A product download of the list started again, installed where its entry says. */
    async retryProductDownload(downloadId: string) {
      const entry = state().downloads.find((d) => d.downloadId === downloadId);
      const product = entry?.productId ? findProduct(state().catalog.products, entry.productId) : undefined;
      if (!entry || !product) return;
      const job = jobOf(product.id);
      if (job) {
        if (job.phase === 'failed') await actions.retryJob(product.id);
        return;
      }
      const channel = entry.channel ?? downloadChannel(product);
      if (!channel) return;
      if (channel === 'github' && !entry.targetDir) {
        actions.openInstall(product);
        return;
      }
      set({ status: t('status.preparing', { name: product.name }) });
      await startJob(
        { productId: product.id, channel, targetDir: entry.targetDir ?? '', shortcuts: defaultShortcuts(), update: versionChange(product) },
        { replacing: downloadId },
      );
    },
  };

  return actions;
}
