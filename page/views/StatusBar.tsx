import { formatMoment } from '../store/format';
import { findProduct } from '../store/products';
import { runningTransfer, transferFigures, transferRate } from '../store/progress';
import { t } from '../store/texts';
import { useStore } from './context';
import { IconClose, IconDownload } from './icons';

export function StatusBar() {
  const store = useStore();
  const { status, downloads, jobs, catalog } = store.state;
  const moment = formatMoment(catalog.updatedAt);
  // every running download, product or direct link, in one place
  const transfer = runningTransfer(downloads);
  const only = transfer?.entries.length === 1 ? transfer.entries[0]! : null;
  const failed = transfer ? undefined : jobs.filter((j) => j.phase === 'failed').at(-1);
  const failedName = failed ? (findProduct(catalog.products, failed.productId)?.name ?? failed.productId) : '';

  return (
    <footer class="statusbar">
      {transfer && <span class="pulse-dot" aria-hidden="true" />}
      <span class="status-text" role="status">
        {status || t('status.ready')}
      </span>
      {failed && (
        <button
          type="button"
          class="status-cancel"
          aria-label={t('statusbar.retryAria', { name: failedName })}
          onClick={() => void store.retryJob(failed.productId)}
        >
          <span>{t('action.retry')}</span>
        </button>
      )}
      {transfer && (
        <div class="transfer">
          <span class="transfer-name">
            {only
              ? t('statusbar.transferOne', { name: only.name, figures: transferFigures(only.downloaded, only.total) })
              : t('statusbar.transferMany', {
                  count: transfer.entries.length,
                  figures: transferFigures(transfer.downloaded, transfer.total),
                })}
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
            <span class="transfer-figure faint">{transferRate(transfer.speed, transfer.downloaded, transfer.total)}</span>
          )}
          {only && (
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
          )}
        </div>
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
      {moment && <span class="status-updated">{t('statusbar.updatedAt', { time: moment })}</span>}
    </footer>
  );
}
