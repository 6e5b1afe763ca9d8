import { errorText } from './bridge';
import { failureOf, productOfId, type createDownloads } from './downloads';
import { describeFailure, errorInfoOf } from './failure';
import { folderNameOf, folderOf, folderRelation, joinFolder } from './folders';
import { reduceJobs, type JobEffect, type JobEvent, type JobSpec } from './jobs';
import { PreviewNotice } from './preview';
import { channelUrl, downloadChannel, findProduct, productStatus, type Channel } from './products';
import { ensureClosed } from './running';
import type { InstallJob, InstallStep, Shortcuts, StoreCore, VersionChange } from './state';
import { t } from './texts';
import { createTurnQueue } from './turns';
import type { DownloadProgress, InstallEnded, Product } from './types';

type Downloads = ReturnType<typeof createDownloads>;

/** A dialog step or a confirmation that waits until no dialog of the page is open. */
type Turn = { kind: 'step'; step: InstallStep } | { kind: 'confirm'; job: InstallJob };

const defaultShortcuts = (): Shortcuts => ({ startMenu: true, desktop: true, taskbar: false });

/** The core's file name of a channel's download, as its start command derives it, or '' when it invents one. */
function fileNameOfUrl(url: string): string {
  const last = (url.split('?', 1)[0] ?? '').split('/').pop() ?? '';
  return last.includes('.') ? last : '';
}

/**
 * The install dialog's steps and one install job per product: each downloads, then installs, on
 * its own; their dialog steps and confirmations come one after the other. What a job is in follows
 * from `reduceJobs`; this runs the commands it asks for and turns their answers into events.
 */
export function createInstall(core: StoreCore, refreshInstalled: () => Promise<void>, downloads: Downloads) {
  const { bridge, set } = core;
  const state = () => core.state();
  const productName = (id: string) => findProduct(state().catalog.products, id)?.name || t('common.fallbackName');
  // The last event of each download whose start the core had not answered yet: replayed then.
  const early = new Map<string, DownloadProgress>();
  // The version installed before an installer ran, by download: what its end is compared with.
  const versionBefore = new Map<string, string>();

  const jobOf = (productId: string) => state().jobs.find((j) => j.productId === productId);

  function dialogOpen(): boolean {
    const s = state();
    return (
      s.installStep !== null ||
      s.detailProduct !== null ||
      s.uninstallChoice !== null ||
      s.showMine ||
      s.showSettings ||
      s.showDownloads
    );
  }

  const turns = createTurnQueue<Turn>(dialogOpen, (turn) => {
    if (turn.kind === 'step') set({ installStep: turn.step });
    else void confirmInstall(turn.job);
  });

  function dispatch(event: JobEvent): void {
    const { jobs, effects } = reduceJobs(state().jobs, event);
    if (jobs !== state().jobs) set({ jobs });
    for (const effect of effects) runEffect(effect);
  }

  function runEffect(effect: JobEffect): void {
    const { job } = effect;
    switch (effect.kind) {
      case 'unpack':
        void unpack(job);
        break;
      case 'confirmInstall':
        core.notify(t('notify.readyToInstall', { name: productName(job.productId) }), '');
        turns.push({ kind: 'confirm', job });
        break;
      case 'readFailure':
        set({ status: t('status.failed'), statusSubject: { productId: job.productId, downloadId: job.downloadId! } });
        // the reason is in the task's record
        void downloads.refreshDownloads().then(() => {
          const now = jobOf(job.productId);
          if (now?.phase === 'failed' && now.downloadId === job.downloadId) tellFailedDownload(now);
        });
        break;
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

  function tellFailedDownload(job: InstallJob): void {
    const name = productName(job.productId);
    const entry = state().downloads.find((d) => d.downloadId === job.downloadId);
    const reason = failureOf(entry ?? { state: '' });
    const info = job.errorInfo ?? entry?.error ?? null;
    const described = reason || info ? describeFailure(reason, info).text : '';
    const text = described ? t('status.failedReason', { name, reason: described }) : t('status.failed');
    set({ status: text, statusSubject: { productId: job.productId, downloadId: job.downloadId! } });
    core.notify(t('notify.downloadFailed', { name }), described || t('status.failed'));
  }

  /** `shown`: the product as the dialog showed it; otherwise the catalog's. `replacing`: the list entry it continues. */
  async function startJob(spec: JobSpec, options: { shown?: Product; replacing?: string } = {}) {
    const { replacing } = options;
    const product = options.shown ?? findProduct(state().catalog.products, spec.productId);
    const name = productName(spec.productId);
    dispatch({ type: 'request', spec });
    const url = product ? channelUrl(product, spec.channel) : '';
    try {
      const { downloadId } = await bridge.invoke('start_download', {
        productId: spec.productId,
        channel: spec.channel,
        ...(url !== '' ? { url } : {}),
      });
      dispatch({ type: 'started', productId: spec.productId, downloadId });
      // a resumed download goes on from what its paused entry had
      const resumed = state().downloads.find((d) => d.downloadId === replacing && d.state === 'paused');
      downloads.addDownload(
        {
          downloadId,
          productId: spec.productId,
          name,
          url,
          fileName: fileNameOfUrl(url),
          path: '',
          state: 'running',
          downloaded: resumed?.downloaded ?? 0,
          total: resumed?.total || (product?.[spec.channel]?.size ?? 0),
          speed: 0,
          startedAt: Date.now(),
          channel: spec.channel,
          ...(product?.version ? { version: product.version } : {}),
          ...(spec.channel === 'github' ? { targetDir: spec.targetDir } : {}),
        },
        replacing,
      );
      set({ status: t('status.downloadingName', { name }), statusSubject: { productId: spec.productId, downloadId } });
      const missed = early.get(downloadId);
      early.delete(downloadId);
      if (missed) {
        void downloads.downloadProgress(missed);
        actions.setProgress(missed);
      }
    } catch (e) {
      if (e instanceof PreviewNotice) {
        // the preview shows the shortcut step as if the package had been unpacked
        set({ jobs: state().jobs.filter((j) => j.productId !== spec.productId), status: e.message });
        if (product) turns.push({ kind: 'step', step: { ...locationStep(product, spec.channel), ...spec, step: 'shortcuts' } });
        return;
      }
      dispatch({ type: 'startFailed', productId: spec.productId, failure: errorText(e), info: errorInfoOf(e) });
      set({ status: errorText(e), statusSubject: { productId: spec.productId } });
    }
  }

  /** Before files of an installed product are replaced: it must not run. False when the user gave up. */
  async function closedForUpdate(job: InstallJob): Promise<boolean> {
    if (!job.update) return true;
    const name = productName(job.productId);
    if (await ensureClosed(core, job.productId, name, t('action.update'))) return true;
    const failure = t('status.closeFirst', { name, action: t('action.update') });
    dispatch({ type: 'installFailed', productId: job.productId, failure, info: { errorKind: 'in_use' } });
    set({ status: failure, statusSubject: { productId: job.productId } });
    return false;
  }

  async function unpack(job: InstallJob): Promise<void> {
    const name = productName(job.productId);
    const downloadId = job.downloadId!;
    if (!(await closedForUpdate(job))) return;
    set({ status: t('status.extracting'), statusSubject: { productId: job.productId } });
    try {
      await bridge.invoke('extract_portable', { downloadId, targetDir: job.targetDir });
      await refreshInstalled();
      dispatch({ type: 'unpacked', productId: job.productId });
      set({ status: t('status.extractedTo', { folder: job.targetDir }), statusSubject: { productId: job.productId } });
      core.notify(t('notify.installed', { name }), job.targetDir);
      const product = findProduct(state().catalog.products, job.productId);
      if (product) {
        turns.push({
          kind: 'step',
          step: { product, channel: job.channel, step: 'shortcuts', targetDir: job.targetDir, shortcuts: job.shortcuts, update: job.update },
        });
      }
    } catch (e) {
      dispatch({ type: 'installFailed', productId: job.productId, failure: errorText(e), info: errorInfoOf(e) });
      set({ status: errorText(e), statusSubject: { productId: job.productId } });
      core.notify(t('notify.downloadFailed', { name }), describeFailure(errorText(e), errorInfoOf(e)).text);
    }
  }

  async function confirmInstall(job: InstallJob): Promise<void> {
    const name = productName(job.productId);
    const downloadId = job.downloadId!;
    if (!core.confirm(t('confirm.installDone', { name }))) {
      dispatch({ type: 'installDeclined', productId: job.productId });
      set({ status: t('status.installSkipped') });
      await refreshInstalled();
      return;
    }
    dispatch({ type: 'installConfirmed', productId: job.productId });
    if (!(await closedForUpdate(job))) return;
    versionBefore.set(downloadId, state().installed[job.productId] ?? '');
    try {
      await bridge.invoke('install_msi', { downloadId });
      dispatch({ type: 'installerLaunched', productId: job.productId });
      set({ status: t('status.installLaunched', { name }), statusSubject: { productId: job.productId, downloadId } });
    } catch (e) {
      versionBefore.delete(downloadId);
      dispatch({ type: 'installFailed', productId: job.productId, failure: errorText(e), info: errorInfoOf(e) });
      set({ status: errorText(e), statusSubject: { productId: job.productId } });
    }
    await refreshInstalled();
  }

  const actions = {
    /** Called after every change of the store: a waiting step goes on once no dialog is open. */
    afterChange() {
      turns.poke();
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
      if (job) dispatch({ type: 'dismiss', productId: product.id });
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
        const proposed = state().installStep?.targetDir ?? '';
        const path = await bridge.invoke('pick_folder', proposed ? { startDir: proposed } : {});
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
          turns.push({ kind: 'step', step });
          continue;
        }
        void startJob({ productId: product.id, channel: step.channel, targetDir: step.targetDir, shortcuts: step.shortcuts, update: step.update });
      }
    },

    setProgress(event: DownloadProgress) {
      const job = state().jobs.find((j) => j.downloadId === event.downloadId);
      if (!job) {
        const waiting = productOfId(event.downloadId);
        if (waiting && jobOf(waiting)?.phase === 'starting') early.set(event.downloadId, event);
        return;
      }
      const before = job.phase;
      dispatch({ type: 'progress', progress: event });
      if (before !== 'downloading') return;
      if (event.state === 'running') {
        // only over this download's own message: another product's failure, or any other
        // action's answer, stays until an action of the user replaces it
        if (state().statusSubject?.productId === job.productId && state().status !== t('status.downloading')) {
          set({ status: t('status.downloading'), statusSubject: { productId: job.productId, downloadId: event.downloadId } });
        }
      } else if (event.state === 'cancelled') {
        set({ status: t('status.cancelled') });
      }
    },

    /** The core's word that an installer it started has exited: what is installed now tells how it went. */
    async installerEnded(event: InstallEnded) {
      const job = state().jobs.find((j) => j.downloadId === event.downloadId && j.phase === 'installerRunning');
      if (!job) return;
      const before = versionBefore.get(event.downloadId) ?? '';
      versionBefore.delete(event.downloadId);
      await refreshInstalled();
      dispatch({ type: 'installerEnded', downloadId: event.downloadId });
      const name = productName(job.productId);
      const now = state().installed[job.productId] ?? '';
      // an update that left the old version in place did not install; a reinstall keeps its version
      const installed = now !== '' && (job.update === null || now !== before);
      set({
        status: installed ? t('status.installerInstalled', { name, version: now }) : t('status.installerEndedWithout', { name }),
        statusSubject: { productId: job.productId },
      });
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

    /** Stops a product's download and deletes its partial file, also of a paused one. */
    async cancelJob(productId: string) {
      const job = jobOf(productId);
      if (!job || (job.phase !== 'downloading' && job.phase !== 'paused') || !job.downloadId) return;
      dispatch({ type: 'cancel', productId });
      set({ status: t('status.cancelled') });
      if (job.phase === 'paused') downloads.markState(job.downloadId, 'cancelled');
      await bridge.invoke('cancel_download', { downloadId: job.downloadId }).catch(() => {});
    },

    /** Stops a product's download and keeps its partial file, so that 继续 goes on from there. */
    async pauseJob(productId: string) {
      const job = jobOf(productId);
      if (!job || job.phase !== 'downloading' || !job.downloadId) return;
      const { downloadId } = job;
      dispatch({ type: 'pause', productId });
      downloads.markState(downloadId, 'paused');
      set({ status: t('status.paused', { name: productName(productId) }), statusSubject: { productId, downloadId } });
      try {
        await bridge.invoke('cancel_download', { downloadId, keepFile: true });
      } catch (e) {
        set({ status: errorText(e), statusSubject: { productId, downloadId } });
      }
    },

    /** A paused job's download again: the core resumes its partial file. */
    async resumeJob(productId: string) {
      const job = jobOf(productId);
      if (!job || job.phase !== 'paused') return;
      set({ status: t('status.preparing', { name: productName(productId) }) });
      await startJob(job, { replacing: job.downloadId ?? undefined });
    },

    /** A failed job again: its download continues from the partial file, or its install runs again. */
    async retryJob(productId: string) {
      const job = jobOf(productId);
      if (!job || job.phase !== 'failed') return;
      if (job.failedAt === 'install' && job.downloadId) {
        dispatch({ type: 'retryInstall', productId });
        return;
      }
      set({ status: t('status.preparing', { name: productName(productId) }) });
      await startJob(job, { replacing: job.downloadId ?? undefined });
    },

    /** A failed job from its other channel, as a new download into the same place. */
    async switchChannel(productId: string) {
      const job = jobOf(productId);
      const product = findProduct(state().catalog.products, productId);
      if (!job || job.phase !== 'failed' || !product) return;
      const other: Channel = job.channel === 'github' ? 'official' : 'github';
      if (channelUrl(product, other) === '') return;
      set({ status: t('status.preparing', { name: product.name }) });
      await startJob({ ...job, channel: other }, { replacing: job.downloadId ?? undefined });
    },

    dismissJob(productId: string) {
      dispatch({ type: 'dismiss', productId });
    },

    /** After a restart: the product downloads the list remembers as paused get their jobs back, so that their cards say so. */
    restorePaused() {
      for (const entry of state().downloads) {
        const product = entry.productId ? findProduct(state().catalog.products, entry.productId) : undefined;
        if (entry.state !== 'paused' || !product || !entry.channel) continue;
        if (entry.channel === 'github' && !entry.targetDir) continue;
        dispatch({
          type: 'restorePaused',
          downloadId: entry.downloadId,
          spec: { productId: product.id, channel: entry.channel, targetDir: entry.targetDir ?? '', shortcuts: defaultShortcuts(), update: versionChange(product) },
        });
      }
    },

    /** A product download of the list started again, installed where its entry says. */
    async retryProductDownload(downloadId: string) {
      const entry = state().downloads.find((d) => d.downloadId === downloadId);
      const product = entry?.productId ? findProduct(state().catalog.products, entry.productId) : undefined;
      if (!entry || !product) return;
      const job = jobOf(product.id);
      if (job) {
        if (job.phase === 'failed') await actions.retryJob(product.id);
        else if (job.phase === 'paused') await actions.resumeJob(product.id);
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
