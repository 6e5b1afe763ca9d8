import { isRunning } from './downloads';
import { formatDuration, formatSize, percentOf, timeLeft } from './format';
import type { DownloadEntry } from './state';
import { t } from './texts';

/** "12.0 MB / 46.0 MB", or the bytes alone while the size is not known. */
export function transferFigures(downloaded: number, total: number): string {
  if (total <= 0) return formatSize(downloaded);
  return t('job.figures', { done: formatSize(downloaded), total: formatSize(total) });
}

/** "3.1 MB/s · 剩余 12 秒", the time left only when it can be told. */
export function transferRate(speed: number, downloaded: number, total: number): string {
  const rate = t('job.speed', { size: formatSize(Math.round(speed)) });
  const left = timeLeft(downloaded, total, speed);
  return left === null ? rate : `${rate} · ${t('job.timeLeft', { time: formatDuration(left) })}`;
}

export interface Transfer {
  entries: DownloadEntry[];
  downloaded: number;
  total: number;
  speed: number;
  /** Whole percent of all sized downloads together, or null when none has a size. */
  percent: number | null;
}

/** The running downloads of the list, added up: what the main window and the launcher show. */
export function runningTransfer(entries: DownloadEntry[]): Transfer | null {
  const running = entries.filter(isRunning);
  if (running.length === 0) return null;
  const sized = running.filter((e) => e.total > 0);
  const downloaded = sized.reduce((n, e) => n + e.downloaded, 0);
  const total = sized.reduce((n, e) => n + e.total, 0);
  return {
    entries: running,
    downloaded,
    total,
    speed: running.reduce((n, e) => n + e.speed, 0),
    percent: total > 0 ? percentOf(downloaded, total) : null,
  };
}
