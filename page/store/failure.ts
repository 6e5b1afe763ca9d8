import { t } from './texts';

export interface FailureText {
  /** What went wrong, in the page's words. */
  text: string;
  /** The core's own text when it says more than `text`, for a details line. */
  detail: string | null;
}

// The system and HTTP-client descriptions that follow the core's "…：" prefixes, by what they mean.
// The client's texts are English; Windows gives the disk one in the user's language.
type CauseKey = `failure.${'diskFull' | 'nameLookup' | 'timeout' | 'tls' | 'refused' | 'connectionLost'}`;

const causes: { pattern: RegExp; key: CauseKey }[] = [
  { pattern: /no space left|not enough space|disk full|磁盘空间不足|空间不足/i, key: 'failure.diskFull' },
  { pattern: /could(n't| not) resolve|resolve host|name lookup|name or service not known/i, key: 'failure.nameLookup' },
  { pattern: /timed? ?out|timeout/i, key: 'failure.timeout' },
  { pattern: /\bssl\b|\btls\b|certificate|handshake/i, key: 'failure.tls' },
  { pattern: /connection refused|couldn't connect|failed to connect|could not connect/i, key: 'failure.refused' },
  { pattern: /connection reset|recv failure|send failure|transfer closed|failure when receiving|partial file|connection.*(closed|aborted)/i, key: 'failure.connectionLost' },
];

function httpStatus(status: number): string {
  if (status === 404 || status === 410) return t('failure.httpGone', { status });
  if (status === 401 || status === 403) return t('failure.httpRefused', { status });
  if (status === 416) return t('failure.httpRange', { status });
  if (status === 429) return t('failure.httpBusy', { status });
  if (status >= 500) return t('failure.httpServer', { status });
  return t('failure.http', { status });
}

/**
 * A failure reason of the core (a task's text after "failed:", or a command's error text) in
 * Chinese: network errors by their kind, HTTP statuses by what they mean; the original stays as
 * the detail. Texts the core already words for people pass unchanged.
 */
export function describeFailure(reason: string): FailureText {
  const text = reason.trim();
  if (text === '') return { text: t('mine.dlFailed'), detail: null };
  const status = /HTTP (\d{3})/.exec(text);
  if (status) return { text: httpStatus(Number(status[1])), detail: text };
  const colon = text.indexOf('：');
  const described = colon >= 0 ? text.slice(colon + 1) : text;
  const cause = causes.find((c) => c.pattern.test(described));
  if (cause) return { text: t(cause.key), detail: text };
  return { text, detail: null };
}
