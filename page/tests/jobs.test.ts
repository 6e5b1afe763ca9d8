import { describe, expect, it } from 'vitest';
import { reduceJobs, type JobEffect, type JobEvent } from '../store/jobs';
import type { Channel } from '../store/products';
import type { InstallJob } from '../store/state';
import type { ProgressState } from '../store/types';

const id = 'lumen-sketch';
const dl = 'lumen-sketch-1';
const spec = (channel: Channel, update = false) => ({
  productId: id,
  channel,
  targetDir: '/apps/Lumen',
  shortcuts: { startMenu: true, desktop: true, taskbar: false },
  update: update ? { from: '2.3.0', to: '2.4.1' } : null,
});

// Short names for the events of a sequence.
const e = {
  request: (channel: Channel = 'github'): JobEvent => ({ type: 'request', spec: spec(channel) }),
  started: (downloadId = dl): JobEvent => ({ type: 'started', productId: id, downloadId }),
  startFailed: { type: 'startFailed', productId: id, failure: '该软件暂无可用的下载地址', info: null } as JobEvent,
  progress: (state: ProgressState, downloadId = dl, extra = {}): JobEvent => ({
    type: 'progress',
    progress: { downloadId, downloaded: 5, total: 10, speed: 1, state, ...extra },
  }),
  confirmed: { type: 'installConfirmed', productId: id } as JobEvent,
  declined: { type: 'installDeclined', productId: id } as JobEvent,
  launched: { type: 'installerLaunched', productId: id } as JobEvent,
  ended: (downloadId = dl): JobEvent => ({ type: 'installerEnded', downloadId }),
  unpacked: { type: 'unpacked', productId: id } as JobEvent,
  installFailed: { type: 'installFailed', productId: id, failure: '解压失败：bad zip', info: null } as JobEvent,
  pause: { type: 'pause', productId: id } as JobEvent,
  cancel: { type: 'cancel', productId: id } as JobEvent,
  dismiss: { type: 'dismiss', productId: id } as JobEvent,
  retryInstall: { type: 'retryInstall', productId: id } as JobEvent,
};

function run(events: JobEvent[]): { job: InstallJob | undefined; effects: JobEffect['kind'][] } {
  let jobs: InstallJob[] = [];
  const effects: JobEffect['kind'][] = [];
  for (const event of events) {
    const after = reduceJobs(jobs, event);
    jobs = after.jobs;
    effects.push(...after.effects.map((x) => x.kind));
  }
  return { job: jobs.find((j) => j.productId === id), effects };
}

describe('install jobs', () => {
  // [case, events, phase afterwards ('none': no job left), the work asked for on the way]
  it.each<[string, JobEvent[], InstallJob['phase'] | 'none', JobEffect['kind'][]]>([
    ['a portable download is unpacked when done', [e.request(), e.started(), e.progress('running'), e.progress('done')], 'installing', ['unpack']],
    ['an unpacked product leaves no job', [e.request(), e.started(), e.progress('done'), e.unpacked], 'none', ['unpack']],
    ['an installer package waits for its confirmation', [e.request('official'), e.started(), e.progress('done')], 'waiting', ['confirmInstall']],
    ['a confirmed installer runs until it exits', [e.request('official'), e.started(), e.progress('done'), e.confirmed, e.launched], 'installerRunning', ['confirmInstall']],
    ['the installer’s end ends the job', [e.request('official'), e.started(), e.progress('done'), e.confirmed, e.launched, e.ended()], 'none', ['confirmInstall']],
    ['another download’s installer end changes nothing', [e.request('official'), e.started(), e.progress('done'), e.confirmed, e.launched, e.ended('other-1')], 'installerRunning', ['confirmInstall']],
    ['a declined installer leaves no job', [e.request('official'), e.started(), e.progress('done'), e.declined], 'none', ['confirmInstall']],
    ['a failed download reads its reason', [e.request(), e.started(), e.progress('failed')], 'failed', ['readFailure']],
    ['a done after a failure does not unpack', [e.request(), e.started(), e.progress('failed'), e.progress('done')], 'failed', ['readFailure']],
    ['a second done does not unpack twice', [e.request(), e.started(), e.progress('done'), e.progress('done')], 'installing', ['unpack']],
    ['events before the start’s answer are not this job’s', [e.request(), e.progress('done')], 'starting', []],
    ['another download’s events change nothing', [e.request(), e.started(), e.progress('done', 'custom-1'), e.progress('failed', 'custom-1')], 'downloading', []],
    ['a failed start keeps the job for a retry', [e.request(), e.startFailed], 'failed', []],
    ['a cancelled download leaves no job', [e.request(), e.started(), e.progress('cancelled')], 'none', []],
    ['a pause keeps the job through the core’s cancelled event', [e.request(), e.started(), e.pause, e.progress('cancelled'), e.progress('done')], 'paused', []],
    ['a paused job can be cancelled', [e.request(), e.started(), e.pause, e.cancel], 'none', []],
    ['a new request after a pause starts over', [e.request(), e.started(), e.pause, e.request(), e.started('lumen-sketch-2'), e.progress('done', 'lumen-sketch-2')], 'installing', ['unpack']],
    ['the paused download’s own events stay ignored after 继续', [e.request(), e.started(), e.pause, e.request(), e.started('lumen-sketch-2'), e.progress('done')], 'downloading', []],
    ['a failed unpacking runs again on retry', [e.request(), e.started(), e.progress('done'), e.installFailed, e.retryInstall], 'installing', ['unpack', 'unpack']],
    ['a failed download is not unpacked by a retry of the install', [e.request(), e.started(), e.progress('failed'), e.retryInstall], 'failed', ['readFailure']],
    ['a failed job is dismissed', [e.request(), e.started(), e.progress('failed'), e.dismiss], 'none', ['readFailure']],
    ['a running job is not dismissed', [e.request(), e.started(), e.dismiss], 'downloading', []],
    ['a paused download of an earlier run waits for 继续 again', [{ type: 'restorePaused', spec: spec('github'), downloadId: dl }, e.progress('cancelled')], 'paused', []],
    ['a restored pause resumes as a new download', [{ type: 'restorePaused', spec: spec('github'), downloadId: dl }, e.request(), e.started('lumen-sketch-2'), e.progress('done', 'lumen-sketch-2')], 'installing', ['unpack']],
    ['a restored pause does not replace a job', [e.request(), e.started(), { type: 'restorePaused', spec: spec('github'), downloadId: 'old-1' }], 'downloading', []],
    ['an installing job is not cancelled', [e.request(), e.started(), e.progress('done'), e.cancel], 'installing', ['unpack']],
  ])('%s', (_name, events, phase, effects) => {
    const { job, effects: asked } = run(events);
    expect(job?.phase ?? 'none').toBe(phase);
    expect(asked).toEqual(effects);
  });

  it('keeps the kind of a failure and the arrays of events that change nothing', () => {
    const started = [e.request(), e.started()].reduce((jobs, ev) => reduceJobs(jobs, ev).jobs, [] as InstallJob[]);
    expect(reduceJobs(started, e.progress('running')).jobs).toBe(started);
    const failed = reduceJobs(started, e.progress('failed', dl, { errorKind: 'http', httpStatus: 404 })).jobs;
    expect(failed[0]).toMatchObject({ phase: 'failed', failedAt: 'download', errorInfo: { errorKind: 'http', httpStatus: 404 } });
  });
});
