import { failureOf, isFailed, isPaused, isRunning } from '../store/downloads';
import { describeFailure, failureInfo, isGone } from '../store/failure';
import { formatSize, taskPercent, taskStateText } from '../store/format';
import { transferRate } from '../store/progress';
import type { DownloadEntry } from '../store/state';
import { t } from '../store/texts';
import { useActions, useSlice } from './context';
import { IconFolder, IconShieldCheck } from './icons';

function stateText(entry: DownloadEntry): { text: string; detail: string | null } {
  if (entry.state === 'interrupted') return { text: t('downloads.interrupted'), detail: null };
  if (isPaused(entry)) return { text: t('downloads.paused'), detail: null };
  if (isFailed(entry)) return describeFailure(failureOf(entry), entry.error ?? null);
  return { text: taskStateText(entry), detail: null };
}

const pad = (n: number) => String(n).padStart(2, '0');

/** When a download started, as near as it matters: 今天 14:03, 昨天 09:12, 11-05 18:40, 2025-11-05. */
export function startedText(at: number, now = new Date()): string {
  const d = new Date(at);
  const time = `${pad(d.getHours())}:${pad(d.getMinutes())}`;
  const day = (x: Date) => new Date(x.getFullYear(), x.getMonth(), x.getDate()).getTime();
  const days = Math.round((day(now) - day(d)) / 86_400_000);
  if (days === 0) return t('downloads.today', { time });
  if (days === 1) return t('downloads.yesterday', { time });
  if (d.getFullYear() === now.getFullYear()) return `${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${time}`;
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

function sourceText(entry: DownloadEntry): string | null {
  if (entry.productId === null) return t('downloads.sourceLink');
  if (entry.channel === 'official') return t('downloads.sourceOfficial');
  if (entry.channel === 'github') return t('downloads.sourceGithub');
  return null;
}

/** What tells entries apart: version, file, source, time, and that the file was checked. */
function EntryFacts({ entry }: { entry: DownloadEntry }) {
  const source = sourceText(entry);
  const file = entry.fileName && entry.fileName !== entry.name ? entry.fileName : '';
  return (
    <div class="task-facts">
      {entry.version && <span class="task-fact">{t('downloads.version', { version: entry.version })}</span>}
      {file && (
        <span class="task-fact task-file mono" title={file}>
          {file}
        </span>
      )}
      {source && <span class="task-fact">{source}</span>}
      <span class="task-fact">{startedText(entry.startedAt)}</span>
      {entry.verified && entry.state === 'done' && (
        <span class="task-verified" title={t('downloads.verifiedHint')}>
          <IconShieldCheck size={12} />
          {t('downloads.verified')}
        </span>
      )}
    </div>
  );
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
      <EntryFacts entry={entry} />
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
