import { isFailed, isPaused } from '../store/downloads';
import { formatMoment } from '../store/format';
import { offersOf } from '../store/jobs';
import { findProduct } from '../store/products';
import { runningTransfer, transferFigures, transferRate } from '../store/progress';
import { t } from '../store/texts';
import { OfferButtons } from './Card';
import { useActions, useSlice } from './context';
import { IconClose, IconDownload } from './icons';

/** The buttons that belong to the status text: a failure's next steps, a paused download's 继续. */
function SubjectButtons() {
  const store = useActions();
  const { job, entry, product } = useSlice((s) => {
    const subject = s.statusSubject;
    const job = subject?.productId ? s.jobs.find((j) => j.productId === subject.productId) : undefined;
    const downloadId = job?.downloadId ?? subject?.downloadId;
    return {
      job,
      entry: downloadId ? s.downloads.find((d) => d.downloadId === downloadId) : undefined,
      product: subject?.productId ? findProduct(s.catalog.products, subject.productId) : undefined,
    };
  });
  const name = product?.name ?? entry?.name ?? '';
  if (job && product) {
    if (job.phase === 'paused') {
      return (
        <button type="button" class="status-cancel" aria-label={t('job.resumeAria', { name })} onClick={() => void store.resumeJob(job.productId)}>
          <span>{t('action.resume')}</span>
        </button>
      );
    }
    if (job.phase !== 'failed') return null;
    const offers = offersOf(job, entry, product);
    return (
      <>
        {offers.includes('retry') && (
          <button type="button" class="status-cancel" aria-label={t('statusbar.retryAria', { name })} onClick={() => void store.retryJob(job.productId)}>
            <span>{t('action.retry')}</span>
          </button>
        )}
        <OfferButtons product={product} offers={offers} class="status-cancel" />
      </>
    );
  }
  // a direct link of the list
  if (!entry || entry.productId !== null) return null;
  if (isPaused(entry)) {
    return (
      <button type="button" class="status-cancel" aria-label={t('job.resumeAria', { name })} onClick={() => void store.resumeListedDownload(entry.downloadId)}>
        <span>{t('action.resume')}</span>
      </button>
    );
  }
  if (isFailed(entry)) {
    return (
      <button type="button" class="status-cancel" aria-label={t('statusbar.retryAria', { name })} onClick={() => void store.retryDownload(entry.downloadId)}>
        <span>{t('action.retry')}</span>
      </button>
    );
  }
  return null;
}

export function StatusBar() {
  const store = useActions();
  const { status, downloads, updatedAt } = useSlice((s) => ({ status: s.status, downloads: s.downloads, updatedAt: s.catalog.updatedAt }));
  const moment = formatMoment(updatedAt);
  // every running download, product or direct link, in one place
  const transfer = runningTransfer(downloads);
  const only = transfer?.entries.length === 1 ? transfer.entries[0]! : null;
  const text = status || t('status.ready');
  const transferText = transfer
    ? only
      ? t('statusbar.transferOne', { name: only.name, figures: transferFigures(only.downloaded, only.total) })
      : t('statusbar.transferMany', { count: transfer.entries.length, figures: transferFigures(transfer.downloaded, transfer.total) })
    : '';

  return (
    <footer class="statusbar">
      {transfer && <span class="pulse-dot" aria-hidden="true" />}
      {/* one line: what does not fit is cut, the whole text is its tooltip and what screen readers read */}
      <span class="status-text" role="status" title={text}>
        {text}
      </span>
      <SubjectButtons />
      {transfer && (
        <div class="transfer">
          <span class="transfer-name" title={transferText}>
            {transferText}
          </span>
          <div
            class={`transfer-bar${transfer.percent === null ? ' indeterminate' : ''}`}
            role="progressbar"
            aria-label={t('statusbar.progressAria')}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={transfer.percent ?? undefined}
          >
            <span style={{ width: `${transfer.percent ?? 100}%` }} />
          </div>
          {transfer.percent !== null && <span class="transfer-figure">{`${transfer.percent}%`}</span>}
          {transfer.speed > 0 && (
            <span class="transfer-figure transfer-rate faint">{transferRate(transfer.speed, transfer.downloaded, transfer.total)}</span>
          )}
        </div>
      )}
      {/* beside the figures, not among them: the figures give way, the buttons never do */}
      {transfer && only && (
        <>
          <button
            type="button"
            class="status-cancel"
            aria-label={t('statusbar.pauseAria')}
            title={t('statusbar.pauseAria')}
            onClick={() => void store.pauseListedDownload(only.downloadId)}
          >
            <span>{t('action.pause')}</span>
          </button>
          <button
            type="button"
            class="status-cancel"
            aria-label={t('statusbar.cancelAria')}
            title={t('statusbar.cancelAria')}
            onClick={() => void store.cancelListedDownload(only.downloadId)}
          >
            <IconClose size={12} />
            <span>{t('action.cancel')}</span>
          </button>
        </>
      )}
      <span class="status-gap" />
      <button
        type="button"
        class="status-downloads"
        aria-label={t('statusbar.downloadsAria')}
        onClick={() => store.openDownloads()}
      >
        <IconDownload size={13} />
        <span>{t('action.downloads')}</span>
      </button>
      {moment && (
        <span class="status-updated" title={t('statusbar.updatedAt', { time: moment })}>
          {t('statusbar.updatedAt', { time: moment })}
        </span>
      )}
    </footer>
  );
}
