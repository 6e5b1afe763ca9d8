import { formatMoment, formatSize, percentOf } from '../store/format';
import { t } from '../store/texts';
import { useStore } from './context';
import { IconClose } from './icons';

export function StatusBar() {
  const store = useStore();
  const { status, progress, activeDownload, catalog } = store.state;
  const running = progress?.state === 'running';
  const moment = formatMoment(catalog.updatedAt);
  const showTransfer = running && activeDownload !== null && progress.downloadId === activeDownload.downloadId;
  const percent = progress && progress.total > 0 ? percentOf(progress.downloaded, progress.total) : null;

  return (
    <footer class="statusbar">
      {running && <span class="pulse-dot" aria-hidden="true" />}
      <span class="status-text" role="status">
        {status || t('status.ready')}
      </span>
      {showTransfer && progress && (
        <div class="transfer">
          <div
            class={`transfer-bar${percent === null ? ' indeterminate' : ''}`}
            role="progressbar"
            aria-label={t('statusbar.progressAria')}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent ?? undefined}
          >
            <span style={{ width: `${percent ?? 100}%` }} />
          </div>
          <span class="transfer-figure">{percent !== null ? `${percent}%` : formatSize(progress.downloaded)}</span>
          <span class="transfer-figure faint">{t('statusbar.speed', { size: formatSize(Math.round(progress.speed)) })}</span>
          <button
            type="button"
            class="status-cancel"
            aria-label={t('statusbar.cancelAria')}
            title={t('statusbar.cancelAria')}
            onClick={() => void store.cancelActiveDownload()}
          >
            <IconClose size={12} />
            <span>{t('action.cancel')}</span>
          </button>
        </div>
      )}
      <span class="status-gap" />
      {moment && <span class="status-updated">{t('statusbar.updatedAt', { time: moment })}</span>}
    </footer>
  );
}
