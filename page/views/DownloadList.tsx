import { failureOf, isFailed, isPaused, isRunning } from '../store/downloads';
import { describeFailure, failureInfo, isGone } from '../store/failure';
import { formatSize, taskPercent, taskStateText } from '../store/format';
import { transferRate } from '../store/progress';
import type { DownloadEntry } from '../store/state';
import { t } from '../store/texts';
import { useActions, useSlice } from './context';
import { IconFolder } from './icons';

function stateText(entry: DownloadEntry): { text: string; detail: string | null } {
  if (entry.state === 'interrupted') return { text: t('downloads.interrupted'), detail: null };
  if (isPaused(entry)) return { text: t('downloads.paused'), detail: null };
  if (isFailed(entry)) return describeFailure(failureOf(entry), entry.error ?? null);
  return { text: taskStateText(entry), detail: null };
}

function barClass(entry: DownloadEntry): string {
  if (isFailed(entry)) return 'bar failed';
  if (entry.state === 'cancelled' || entry.state === 'interrupted' || isPaused(entry)) return 'bar cancelled';
  return 'bar';
}

function Entry({ entry, onMessage }: { entry: DownloadEntry; onMessage: (text: string) => void }) {
  const store = useActions();
  const running = isRunning(entry);
  const paused = isPaused(entry);
  const { text, detail } = stateText(entry);
  const report = (answer: Promise<string | null>) => void answer.then((error) => error && onMessage(error));
  const tone = entry.state === 'done' ? ' ok' : isFailed(entry) ? ' bad' : '';
  return (
    <li class="task">
      <div class="task-line">
        <span class="task-name" title={entry.path || entry.url}>
          {entry.name}
        </span>
        <span class="task-size mono">
          {formatSize(entry.downloaded)}
          {entry.total > 0 && ` / ${formatSize(entry.total)}`}
        </span>
      </div>
      <div class={barClass(entry)}>
        <span style={{ width: `${taskPercent(entry)}%` }} />
      </div>
      <div class="task-line">
        <span class={`task-state${tone}`} title={detail ?? undefined}>
          {text}
        </span>
        {running && entry.speed > 0 && (
          <span class="task-rate faint">{transferRate(entry.speed, entry.downloaded, entry.total)}</span>
        )}
        <span class="task-actions">
          {running && (
            <button
              type="button"
              class="link-button"
              aria-label={t('job.pauseAria', { name: entry.name })}
              onClick={() => report(store.pauseListedDownload(entry.downloadId))}
            >
              {t('action.pause')}
            </button>
          )}
          {paused && (
            <button
              type="button"
              class="link-button"
              aria-label={t('job.resumeAria', { name: entry.name })}
              onClick={() => report(store.resumeListedDownload(entry.downloadId))}
            >
              {t('action.resume')}
            </button>
          )}
          {(running || paused) && (
            <button
              type="button"
              class="link-button"
              aria-label={t('job.cancelAria', { name: entry.name })}
              onClick={() => report(store.cancelListedDownload(entry.downloadId))}
            >
              {t('action.cancel')}
            </button>
          )}
          {((isFailed(entry) && !isGone(failureInfo(failureOf(entry), entry.error ?? null))) ||
            entry.state === 'cancelled' ||
            entry.state === 'interrupted') && (
            <button
              type="button"
              class="link-button"
              aria-label={t('statusbar.retryAria', { name: entry.name })}
              onClick={() => report(store.retryDownload(entry.downloadId))}
            >
              {t('action.retry')}
            </button>
          )}
          {entry.state === 'done' && entry.path !== '' && (
            <button
              type="button"
              class="link-button"
              aria-label={t('downloads.openAria', { name: entry.name })}
              onClick={() => report(store.openDownloadFolder(entry.path))}
            >
              <IconFolder size={14} />
              {t('mine.dlOpen')}
            </button>
          )}
          {!running && !paused && (
            <button
              type="button"
              class="link-button subtle"
              aria-label={t('downloads.removeAria', { name: entry.name })}
              onClick={() => store.removeDownload(entry.downloadId)}
            >
              {t('action.remove')}
            </button>
          )}
        </span>
      </div>
      {detail && <p class="task-detail faint mono">{detail}</p>}
    </li>
  );
}

/** The page's one downloads list: product and direct-link downloads of this and earlier runs. */
export function DownloadList({ onMessage }: { onMessage: (text: string) => void }) {
  const downloads = useSlice((s) => s.downloads);
  if (downloads.length === 0) return null;
  return (
    <ul class="task-list">
      {downloads.map((entry) => (
        <Entry entry={entry} onMessage={onMessage} key={entry.downloadId} />
      ))}
    </ul>
  );
}
