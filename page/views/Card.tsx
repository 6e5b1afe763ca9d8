import { builtInCatalog } from '../store/catalog';
import { failureOf } from '../store/downloads';
import { describeFailure } from '../store/failure';
import { taskPercent } from '../store/format';
import { downloadChannel, productStatus, type ProductStatus } from '../store/products';
import { transferFigures, transferRate } from '../store/progress';
import type { DownloadEntry, InstallJob } from '../store/state';
import type { Store } from '../store/store';
import { t } from '../store/texts';
import type { Product } from '../store/types';
import { useStore } from './context';
import { IconClose } from './icons';
import { ProductIcon } from './ProductIcon';

export function primaryLabel(status: ProductStatus, hasChannel: boolean): string {
  if (!hasChannel) return t('action.unavailable');
  if (status === 'installed') return t('action.open');
  return status === 'update_available' ? t('action.update') : t('action.download');
}

/** A job's failure in the page's words, with the core's own text for the details line. */
export function jobFailure(job: InstallJob, entry: DownloadEntry | undefined) {
  const reason = job.failure ?? (entry ? failureOf(entry) : '');
  return reason ? describeFailure(reason) : { text: t('job.failed'), detail: null };
}

export interface PrimaryButton {
  class: string;
  label: string;
  aria: string | undefined;
  disabled: boolean;
  run: (() => void) | null;
}

/**
 * What the primary button does for a product that has a job: cancel while it downloads, retry when
 * it failed, nothing while it waits or installs. One button element throughout, so that the focus
 * stays on it while it changes.
 */
export function jobButton(store: Store, job: InstallJob, name: string): PrimaryButton {
  if (job.phase === 'downloading') {
    return { class: 'button', label: t('action.cancel'), aria: t('job.cancelAria', { name }), disabled: false, run: () => void store.cancelJob(job.productId) };
  }
  if (job.phase === 'failed') {
    return { class: 'button primary', label: t('action.retry'), aria: t('statusbar.retryAria', { name }), disabled: false, run: () => void store.retryJob(job.productId) };
  }
  const label = job.phase === 'installing' ? t('job.installing') : t('job.waiting');
  return { class: 'button primary', label, aria: undefined, disabled: true, run: null };
}

export function PrimaryButtonView({ button }: { button: PrimaryButton }) {
  return (
    <button type="button" class={button.class} disabled={button.disabled} aria-label={button.aria} onClick={() => button.run?.()}>
      {button.label}
    </button>
  );
}

/** A job's state on its card: progress, waiting, installing, or the reason it failed. */
function JobState({ job, entry, name }: { job: InstallJob; entry: DownloadEntry | undefined; name: string }) {
  const store = useStore();
  if (job.phase === 'failed') {
    const { text, detail } = jobFailure(job, entry);
    return (
      <div class="job failed" role="alert">
        <div class="job-line">
          <span class="job-reason">{text}</span>
          <button
            type="button"
            class="icon-button small"
            aria-label={t('job.dismissAria', { name })}
            title={t('job.dismissAria', { name })}
            onClick={() => store.dismissJob(job.productId)}
          >
            <IconClose size={12} />
          </button>
        </div>
        {detail && (
          <p class="job-detail mono" title={detail}>
            {detail}
          </p>
        )}
      </div>
    );
  }
  const downloading = job.phase === 'downloading' && entry !== undefined;
  const sized = downloading && entry.total > 0;
  const label =
    job.phase === 'installing'
      ? t('job.installing')
      : job.phase === 'waiting'
        ? t('job.readyToInstall')
        : downloading
          ? sized
            ? `${taskPercent(entry)}%`
            : t('mine.dlRunning')
          : t('job.waiting');
  return (
    <div class={`job ${job.phase}`}>
      <div class="job-line">
        <span class="job-state">{label}</span>
        {downloading && <span class="job-figures mono">{transferFigures(entry.downloaded, entry.total)}</span>}
      </div>
      <div class={`bar${sized ? '' : ' indeterminate'}`}>
        <span style={{ width: sized ? `${taskPercent(entry)}%` : '100%' }} />
      </div>
      {/* always there, so that the card keeps its height while the figures come and go */}
      <div class="job-line faint">
        <span class="job-rate">
          {downloading && entry.speed > 0 ? transferRate(entry.speed, entry.downloaded, entry.total) : '\u00a0'}
        </span>
      </div>
    </div>
  );
}

const badges: Record<ProductStatus, { text: () => string; cls: string }> = {
  installed: { text: () => t('badge.installed'), cls: 'badge-installed' },
  update_available: { text: () => t('badge.updateAvailable'), cls: 'badge-update' },
  not_installed: { text: () => t('badge.notInstalled'), cls: 'badge-none' },
};

/** Where the version comes from; the page's own list, shown while the core has none, says so. */
export function versionSourceLabel(store: Store, product: Product): string {
  return !store.preview && store.state.catalog === builtInCatalog ? t('card.builtInSource') : product.versionSource;
}

export function Card({ product }: { product: Product }) {
  const store = useStore();
  const local = store.state.installed[product.id] ?? '';
  const status = productStatus(product, store.state.installed);
  const hasChannel = downloadChannel(product) !== null;
  const badge = badges[status];
  const open = () => store.openDetail(product);
  // each card's buttons are named with the product, so that a screen reader tells them apart
  const named = (action: string) => t('card.actionAria', { action, name: product.name });
  const job = store.state.jobs.find((j) => j.productId === product.id);
  const entry = job?.downloadId ? store.state.downloads.find((d) => d.downloadId === job.downloadId) : undefined;

  return (
    <article class="card">
      {/* the whole head opens the details by mouse; its button, named by the product, by keyboard */}
      <div class="card-head" onClick={open}>
        <ProductIcon product={product} size={64} />
        <div class="card-title">
          <div class="card-name-row">
            <h3 class="card-name" title={product.name}>
              <button type="button" class="card-open">
                {product.name}
              </button>
            </h3>
            <span class={`badge ${badge.cls}`}>{badge.text()}</span>
          </div>
          <p class="card-tagline">{product.tagline}</p>
        </div>
      </div>
      <div class="card-versions">
        {local && (
          <span class="version">
            <span class="version-label">{t('card.localVersion')}</span>
            <span class="version-value">{local}</span>
          </span>
        )}
        <span class="version">
          <span class="version-label">{t('card.latestVersion')}</span>
          <span class="version-value">{product.version}</span>
        </span>
        <span class="version-source">
          {t('card.sourceFrom')}
          {versionSourceLabel(store, product)}
        </span>
      </div>
      {job && <JobState job={job} entry={entry} name={product.name} />}
      <div class="card-actions">
        <PrimaryButtonView
          button={
            job
              ? jobButton(store, job, product.name)
              : {
                  class: 'button primary',
                  label: primaryLabel(status, hasChannel),
                  aria: named(primaryLabel(status, hasChannel)),
                  disabled: !hasChannel,
                  run: () => store.runPrimary(product),
                }
          }
        />
        <button type="button" class="button" aria-label={named(t('action.detail'))} onClick={open}>
          {t('action.detail')}
        </button>
        {status === 'installed' && (
          <button
            type="button"
            class="button"
            disabled={!hasChannel || !!job}
            aria-label={named(t('action.reinstall'))}
            onClick={() => store.openInstall(product)}
          >
            {t('action.reinstall')}
          </button>
        )}
        {status === 'update_available' && (
          <button type="button" class="button" aria-label={named(t('action.open'))} onClick={() => void store.runLaunch(product)}>
            {t('action.open')}
          </button>
        )}
        {status !== 'not_installed' && (
          <button
            type="button"
            class="button subtle danger"
            aria-label={named(t('action.uninstall'))}
            onClick={() => void store.runUninstall(product)}
          >
            {t('action.uninstall')}
          </button>
        )}
      </div>
    </article>
  );
}

export function CardPlaceholder() {
  return (
    <article class="card card-skeleton" aria-busy="true">
      <div class="card-head">
        <span class="shimmer" style={{ width: '4rem', height: '4rem', borderRadius: '1rem' }} />
        <div class="card-title">
          <span class="shimmer line" style={{ width: '5.75rem' }} />
          <span class="shimmer line" style={{ width: '9.25rem' }} />
        </div>
      </div>
      <div class="card-versions">
        <span class="shimmer line" style={{ width: '11rem' }} />
      </div>
      <div class="card-actions">
        <span class="shimmer" style={{ width: '4.75rem', height: '1.75rem', borderRadius: '0.5rem' }} />
        <span class="skeleton-label">{t('skeleton.label')}</span>
      </div>
    </article>
  );
}
