import { t } from './texts';

/** Byte counts as people read them: 1536 reads 1.5 KB. */
export function formatSize(n: number): string {
  const k = 1024;
  if (n < k) return `${n} B`;
  if (n < k * k) return `${(n / k).toFixed(1)} KB`;
  if (n < k * k * k) return `${(n / (k * k)).toFixed(1)} MB`;
  return `${(n / (k * k * k)).toFixed(2)} GB`;
}

/** The name a downloaded link will most likely be saved under. */
export function fileNameFromLink(link: string): string {
  const cut = link.split(/[?#]/, 1)[0] ?? '';
  const last = cut.slice(cut.lastIndexOf('/') + 1).trim();
  if (last === '') return 'file';
  try {
    return decodeURIComponent(last);
  } catch {
    return last;
  }
}

export function percentOf(downloaded: number, total: number): number {
  if (total <= 0) return 0;
  return Math.min(100, Math.floor((downloaded / total) * 100));
}

export function taskPercent(task: { state: string; downloaded: number; total: number }): number {
  if (task.total > 0) return percentOf(task.downloaded, task.total);
  return task.state === 'done' ? 100 : 0;
}

export function taskStateText(task: { state: string; downloaded: number; total: number }): string {
  const { state } = task;
  if (state === 'running') {
    return task.total > 0 ? `${percentOf(task.downloaded, task.total)}%` : t('mine.dlRunning');
  }
  if (state === 'done') return t('mine.dlDone');
  if (state === 'cancelled') return t('mine.dlCancelled');
  if (state.startsWith('failed')) {
    const reason = state.slice(7);
    return reason !== '' ? reason : t('mine.dlFailed');
  }
  return state;
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** A catalog moment in local time, or null when the text is not a date. */
export function formatMoment(text: string): string | null {
  if (!text) return null;
  const d = new Date(text);
  if (Number.isNaN(d.getTime())) return null;
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** A remaining time as people say it: 剩余 45 秒, 2 分 10 秒, 1 小时 5 分. */
export function formatDuration(seconds: number): string {
  const s = Math.max(1, Math.round(seconds));
  if (s < 60) return t('time.seconds', { s });
  if (s < 3600) return t('time.minutes', { m: Math.floor(s / 60), s: s % 60 });
  return t('time.hours', { h: Math.floor(s / 3600), m: Math.floor((s % 3600) / 60) });
}

/** Seconds left at this speed, or null when it cannot be told. */
export function timeLeft(downloaded: number, total: number, speed: number): number | null {
  if (total <= 0 || speed <= 0 || downloaded >= total) return null;
  return (total - downloaded) / speed;
}
