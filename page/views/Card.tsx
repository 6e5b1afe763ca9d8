import { builtInCatalog } from '../store/catalog';
import { failureOf } from '../store/downloads';
import { describeFailure } from '../store/failure';
import { taskPercent } from '../store/format';
import { offersOf, type FailureOffer } from '../store/jobs';
import { primaryOf, type Primary } from '../store/primary';
import { downloadChannel, productStatus, type ProductStatus } from '../store/products';
import { transferFigures, transferRate } from '../store/progress';
import type { DownloadEntry, InstallJob } from '../store/state';
import { t } from '../store/texts';
import type { Product } from '../store/types';
import { useActions, useSlice } from './context';
import { IconClose } from './icons';
import { requestMineSection } from './mineSection';
import { ProductIcon } from './ProductIcon';

/** A job's failure in the page's words, with the core's own text for the details line. */
export function jobFailure(job: InstallJob, entry: DownloadEntry | undefined) {
  const reason = job.failure ?? (entry ? failureOf(entry) : '');
  const info = job.errorInfo ?? entry?.error ?? null;
  return reason || info ? describeFailure(reason, info) : { text: t('job.failed'), detail: null };
}

/** The next steps of a failure beside the primary button's retry: the repair, the other channel. */
export function OfferButtons({ product, offers, class: cls }: { product: Product; offers: FailureOffer[]; class: string }) {
  const store = useActions();
  return (
    <>
      {offers.includes('fixGithub') && (
        <button
          type="button"
          class={cls}
          onClick={() => {
            requestMineSection('repair');
            store.openMine();
          }}
        >
          {t('action.fixGithub')}
        </button>
      )}
      {(offers.includes('useOfficial') || offers.includes('useGithub')) && (
        <button type="button" class={cls} onClick={() => void store.switchChannel(product.id)}>
          {offers.includes('useOfficial') ? t('action.useOfficial') : t('action.useGithub')}
        </button>
      )}
    </>
  );
}

/**
 * A product's primary button, on its card and in its detail view. One button element throughout,
 * so that the focus stays on it while it changes.
 */
export function PrimaryButton({ product, primary }: { product: Product; primary: Primary }) {
  const store = useActions();
  return (
    <button
      type="button"
      class={primary.emphasis ? 'button primary' : 'button'}
      disabled={primary.disabled}
      aria-label={primary.aria}
      onClick={() => store.runPrimaryAction(product, primary.action)}
    >
      {primary.label}
    </button>
  );
}

/** What a card or the detail view shows of a product, and re-renders on. */
export function useProductSlice(product: Product) {
  const slice = useSlice((s) => {
    const job = s.jobs.find((j) => j.productId === product.id);
    return {
      local: s.installed[product.id] ?? '',
      status: productStatus(product, s.installed),
      job,
      entry: job?.downloadId ? s.downloads.find((d) => d.downloadId === job.downloadId) : undefined,
      builtIn: s.catalog === builtInCatalog,
    };
  });
  const offers = slice.job ? offersOf(slice.job, slice.entry, product) : [];
  return { ...slice, offers, primary: primaryOf(product, slice.status, slice.job, offers) };
}

/**
 * A job's state on its card, in the place of the actions row and no taller: one line of figures
 * over the bar, or the reason it failed over its next steps and the core's own text. What does not
 * fit is cut; the whole of it is the tooltip, and screen readers read the text itself.
 */
function JobState({ job, entry, product, offers }: { job: InstallJob; entry: DownloadEntry | undefined; product: Product; offers: FailureOffer[] }) {
  if (job.phase === 'failed') {
    const { text, detail } = jobFailure(job, entry);
    return (
      <div class="job failed" role="alert" title={detail ? `${text}\n${detail}` : text}>
        <span class="job-reason">{text}</span>
        <span class="job-line">
          <OfferButtons product={product} offers={offers} class="link-button small" />
          {detail && <span class="job-detail mono">{detail}</span>}
        </span>
      </div>
    );
  }
  const paused = job.phase === 'paused';
  const transferring = (job.phase === 'downloading' || paused) && entry !== undefined;
  const sized = transferring && entry.total > 0;
  const label =
    job.phase === 'installing'
      ? t('job.installing')
      : job.phase === 'installerRunning'
        ? t('job.installerRunning')
        : job.phase === 'waiting'
          ? t('job.readyToInstall')
          : paused
            ? t('job.paused')
            : transferring
              ? sized
                ? `${taskPercent(entry)}%`
                : t('mine.dlRunning')
              : t('job.waiting');
  const figures = transferring ? transferFigures(entry.downloaded, entry.total) : '';
  const rate = transferring && !paused && entry.speed > 0 ? transferRate(entry.speed, entry.downloaded, entry.total) : '';
  return (
    <div class={`job ${job.phase}`} title={[label, figures, rate].filter(Boolean).join(' · ')}>
      <div class="job-line">
        <span class="job-state">{label}</span>
        {figures && <span class="job-figures">{figures}</span>}
        {rate && <span class="job-rate">{rate}</span>}
      </div>
      <div class={`bar${paused ? ' cancelled' : sized ? '' : ' indeterminate'}`}>
        <span style={{ width: sized ? `${taskPercent(entry)}%` : '100%' }} />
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
export function versionSourceLabel(preview: boolean, builtIn: boolean, product: Product): string {
  return !preview && builtIn ? t('card.builtInSource') : product.versionSource;
}

export function Card({ product }: { product: Product }) {
  const store = useActions();
  const { local, status, job, entry, builtIn, offers, primary } = useProductSlice(product);
  const hasChannel = downloadChannel(product) !== null;
  const badge = badges[status];
  const open = () => store.openDetail(product);
  // each card's buttons are named with the product, so that a screen reader tells them apart
  const named = (action: string) => t('card.actionAria', { action, name: product.name });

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
          {versionSourceLabel(store.preview, builtIn, product)}
        </span>
      </div>
      {/* the job takes the buttons' place; the primary button stays the same element throughout */}
      <div class={`card-actions${job ? ' busy' : ''}`}>
        {job && <JobState job={job} entry={entry} product={product} offers={offers} />}
        <PrimaryButton product={product} primary={primary} />
        {(job?.phase === 'downloading' || job?.phase === 'paused') && (
          <button type="button" class="link-button subtle" aria-label={t('job.cancelAria', { name: product.name })} onClick={() => void store.cancelJob(product.id)}>
            {t('action.cancel')}
          </button>
        )}
        {job?.phase === 'failed' && (
          <button
            type="button"
            class="icon-button small"
            aria-label={t('job.dismissAria', { name: product.name })}
            title={t('job.dismissAria', { name: product.name })}
            onClick={() => store.dismissJob(product.id)}
          >
            <IconClose size={12} />
          </button>
        )}
        {!job && (
          <button type="button" class="button" aria-label={named(t('action.detail'))} onClick={open}>
            {t('action.detail')}
          </button>
        )}
        {!job && status === 'installed' && (
          <button
            type="button"
            class="button"
            disabled={!hasChannel}
            aria-label={named(t('action.reinstall'))}
            onClick={() => store.openInstall(product)}
          >
            {t('action.reinstall')}
          </button>
        )}
        {!job && status === 'update_available' && (
          <button type="button" class="button" aria-label={named(t('action.open'))} onClick={() => void store.runLaunch(product)}>
            {t('action.open')}
          </button>
        )}
        {!job && status !== 'not_installed' && (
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
