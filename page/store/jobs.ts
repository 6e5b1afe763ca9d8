import { failureOf } from './downloads';
import { errorInfoOf, failureInfo, isGone, isNetwork } from './failure';
import { channelUrl } from './products';
import type { DownloadEntry, InstallJob } from './state';
import type { DownloadProgress, ErrorInfo, Product } from './types';

/** What a job is started with: the product, its route and the choices made in the dialog. */
export type JobSpec = Pick<InstallJob, 'productId' | 'channel' | 'targetDir' | 'shortcuts' | 'update'>;

/**
 * Everything that happens to install jobs: the user's requests, the core's answers and the
 * download's progress events. Each is applied by `reduceJobs` alone.
 */
export type JobEvent =
  | { type: 'request'; spec: JobSpec }
  /** A paused download of an earlier run, from the downloads list: its job waits for 继续 again. */
  | { type: 'restorePaused'; spec: JobSpec; downloadId: string }
  | { type: 'started'; productId: string; downloadId: string }
  | { type: 'startFailed'; productId: string; failure: string; info: ErrorInfo | null }
  | { type: 'progress'; progress: DownloadProgress }
  /** The user confirmed the installer (official route). */
  | { type: 'installConfirmed'; productId: string }
  /** The user declined the installer: the download stays, nothing is installed. */
  | { type: 'installDeclined'; productId: string }
  | { type: 'installerLaunched'; productId: string }
  /** The watched installer exited. */
  | { type: 'installerEnded'; downloadId: string }
  | { type: 'unpacked'; productId: string }
  | { type: 'installFailed'; productId: string; failure: string; info: ErrorInfo | null }
  | { type: 'pause'; productId: string }
  | { type: 'cancel'; productId: string }
  | { type: 'dismiss'; productId: string }
  /** A failed install step runs again on the finished download. */
  | { type: 'retryInstall'; productId: string };

/** Work the reducer asks for; the store runs it and reports back with further events. */
export type JobEffect =
  | { kind: 'unpack'; job: InstallJob }
  | { kind: 'confirmInstall'; job: InstallJob }
  /** A download failed: its reason text is read from the core's task list. */
  | { kind: 'readFailure'; job: InstallJob };

export interface JobsAfter {
  /** The same array when nothing changed, so that views keep what they rendered. */
  jobs: InstallJob[];
  effects: JobEffect[];
}

const unchanged = (jobs: InstallJob[]): JobsAfter => ({ jobs, effects: [] });

/** The step after a finished download: unpack a portable package, or ask before the installer. */
function afterDownload(job: InstallJob): { job: InstallJob; effect: JobEffect } {
  if (job.channel === 'official') {
    const waiting: InstallJob = { ...job, phase: 'waiting' };
    return { job: waiting, effect: { kind: 'confirmInstall', job: waiting } };
  }
  const installing: InstallJob = { ...job, phase: 'installing', failure: null, failedAt: null, errorInfo: null };
  return { job: installing, effect: { kind: 'unpack', job: installing } };
}

/**
 * Applies one event to the jobs. Every product has at most one job; an event a job's phase does
 * not expect is ignored, so that a late or repeated event of the core cannot restart a flow that
 * has ended (a "done" after "failed", a "cancelled" after a pause).
 */
export function reduceJobs(jobs: InstallJob[], event: JobEvent): JobsAfter {
  if (event.type === 'request') {
    const job: InstallJob = {
      ...event.spec,
      downloadId: null,
      phase: 'starting',
      failure: null,
      failedAt: null,
      errorInfo: null,
    };
    return { jobs: [...jobs.filter((j) => j.productId !== event.spec.productId), job], effects: [] };
  }

  if (event.type === 'restorePaused') {
    if (jobs.some((j) => j.productId === event.spec.productId)) return unchanged(jobs);
    const job: InstallJob = { ...event.spec, downloadId: event.downloadId, phase: 'paused', failure: null, failedAt: null, errorInfo: null };
    return { jobs: [...jobs, job], effects: [] };
  }

  const byProduct = 'productId' in event ? event.productId : null;
  const byDownload =
    event.type === 'progress' ? event.progress.downloadId : event.type === 'installerEnded' ? event.downloadId : null;
  const at = jobs.findIndex((j) => (byProduct !== null ? j.productId === byProduct : j.downloadId === byDownload));
  if (at < 0) return unchanged(jobs);
  const job = jobs[at]!;
  const replace = (next: InstallJob, effects: JobEffect[] = []): JobsAfter => ({
    jobs: jobs.map((j, i) => (i === at ? next : j)),
    effects,
  });
  const drop = (): JobsAfter => ({ jobs: jobs.filter((_, i) => i !== at), effects: [] });

  switch (event.type) {
    case 'started':
      return job.phase === 'starting' ? replace({ ...job, downloadId: event.downloadId, phase: 'downloading' }) : unchanged(jobs);
    case 'startFailed':
      return job.phase === 'starting'
        ? replace({ ...job, phase: 'failed', failure: event.failure, failedAt: 'download', errorInfo: event.info })
        : unchanged(jobs);
    case 'progress': {
      const { state } = event.progress;
      if (job.phase === 'downloading') {
        if (state === 'done') {
          const next = afterDownload(job);
          return replace(next.job, [next.effect]);
        }
        if (state === 'failed' || state.startsWith('failed:')) {
          const failed: InstallJob = {
            ...job,
            phase: 'failed',
            failure: null,
            failedAt: 'download',
            errorInfo: errorInfoOf(event.progress),
          };
          return replace(failed, [{ kind: 'readFailure', job: failed }]);
        }
        if (state === 'cancelled') return drop();
        return unchanged(jobs);
      }
      // a paused download ends "cancelled" and keeps its file: the job waits for 继续
      return unchanged(jobs);
    }
    case 'installConfirmed':
      return job.phase === 'waiting' ? replace({ ...job, phase: 'installing' }) : unchanged(jobs);
    case 'installDeclined':
      return job.phase === 'waiting' ? drop() : unchanged(jobs);
    case 'installerLaunched':
      return job.phase === 'installing' ? replace({ ...job, phase: 'installerRunning' }) : unchanged(jobs);
    case 'installerEnded':
      return job.phase === 'installerRunning' ? drop() : unchanged(jobs);
    case 'unpacked':
      return job.phase === 'installing' ? drop() : unchanged(jobs);
    case 'installFailed':
      return job.phase === 'installing'
        ? replace({ ...job, phase: 'failed', failure: event.failure, failedAt: 'install', errorInfo: event.info })
        : unchanged(jobs);
    case 'pause':
      return job.phase === 'downloading' ? replace({ ...job, phase: 'paused' }) : unchanged(jobs);
    case 'cancel':
      return job.phase === 'downloading' || job.phase === 'paused' ? drop() : unchanged(jobs);
    case 'dismiss':
      return job.phase === 'failed' ? drop() : unchanged(jobs);
    case 'retryInstall': {
      if (job.phase !== 'failed' || job.failedAt !== 'install' || !job.downloadId) return unchanged(jobs);
      const next = afterDownload(job);
      return replace(next.job, [next.effect]);
    }
  }
}

/** What a failed job offers next. */
export type FailureOffer = 'retry' | 'fixGithub' | 'useOfficial' | 'useGithub';

/**
 * The next steps of a failed job, by the kind of its failure: a gone address is not retried; a
 * GitHub download lost on the network offers the repair of GitHub; either, where the product has
 * the other channel, offers that.
 */
export function offersOf(job: InstallJob, entry: DownloadEntry | undefined, product: Product | undefined): FailureOffer[] {
  if (job.phase !== 'failed') return [];
  const info = failureInfo(job.failure ?? (entry ? failureOf(entry) : ''), job.errorInfo ?? entry?.error ?? null);
  const offers: FailureOffer[] = isGone(info) ? [] : ['retry'];
  if (job.failedAt !== 'download') return offers;
  if (job.channel === 'github' && isNetwork(info)) offers.push('fixGithub');
  const other = job.channel === 'github' ? 'official' : 'github';
  if (product && channelUrl(product, other) !== '' && (isNetwork(info) || isGone(info))) {
    offers.push(other === 'official' ? 'useOfficial' : 'useGithub');
  }
  return offers;
}
