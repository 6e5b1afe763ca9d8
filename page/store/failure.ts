import { t } from './texts';
import type { ErrorInfo, NetworkCause } from './types';

export interface FailureText {
  /** What went wrong, in the page's words. */
  text: string;
  /** The core's own text when it says more than `text`, for a details line. */
  detail: string | null;
}

const networkCauses: readonly NetworkCause[] = ['name_lookup', 'refused', 'timeout', 'tls', 'reset', 'other'];

/**
 * The kind of a failure as the core sent it beside its text: on a progress payload, a task of
 * `list_downloads`, or a command's rejection that is an object rather than the bare text. Null when
 * none came (the window's bridge rejects with the text only).
 */
export function errorInfoOf(source: unknown): ErrorInfo | null {
  if (!source || typeof source !== 'object') return null;
  const r = source as Record<string, unknown>;
  if (typeof r.errorKind !== 'string' || r.errorKind === '') return null;
  const info: ErrorInfo = { errorKind: r.errorKind as ErrorInfo['errorKind'] };
  if (r.errorKind === 'http' && typeof r.httpStatus === 'number' && Number.isInteger(r.httpStatus)) info.httpStatus = r.httpStatus;
  if (r.errorKind === 'network') {
    info.networkCause = networkCauses.includes(r.networkCause as NetworkCause) ? (r.networkCause as NetworkCause) : 'other';
  }
  return info;
}

// For texts that come without a kind: the system and HTTP-client descriptions that follow the
// core's "…：" prefixes, by what they mean. The client's texts are English; Windows gives the disk
// one in the user's language.
const guesses: { pattern: RegExp; info: ErrorInfo }[] = [
  { pattern: /no space left|not enough space|disk full|磁盘空间不足|空间不足/i, info: { errorKind: 'disk_full' } },
  { pattern: /could(n't| not) resolve|resolve host|name lookup|name or service not known/i, info: { errorKind: 'network', networkCause: 'name_lookup' } },
  { pattern: /timed? ?out|timeout/i, info: { errorKind: 'network', networkCause: 'timeout' } },
  { pattern: /\bssl\b|\btls\b|certificate|handshake/i, info: { errorKind: 'network', networkCause: 'tls' } },
  { pattern: /connection refused|couldn't connect|failed to connect|could not connect/i, info: { errorKind: 'network', networkCause: 'refused' } },
  {
    pattern: /connection reset|recv failure|send failure|transfer closed|failure when receiving|partial file|connection.*(closed|aborted)/i,
    info: { errorKind: 'network', networkCause: 'reset' },
  },
];

/** A text's kind read from its words, for a failure the core sent without one. */
function guessInfo(text: string): ErrorInfo | null {
  const status = /HTTP (\d{3})/.exec(text);
  if (status) return { errorKind: 'http', httpStatus: Number(status[1]) };
  const colon = text.indexOf('：');
  const described = colon >= 0 ? text.slice(colon + 1) : text;
  return guesses.find((g) => g.pattern.test(described))?.info ?? null;
}

/** The kind the core sent, else the one its words tell. */
export function failureInfo(reason: string, info: ErrorInfo | null | undefined): ErrorInfo | null {
  return info ?? guessInfo(reason.trim());
}

const causeKeys: Record<NetworkCause, `failure.${'nameLookup' | 'refused' | 'timeout' | 'tls' | 'connectionLost' | 'network'}`> = {
  name_lookup: 'failure.nameLookup',
  refused: 'failure.refused',
  timeout: 'failure.timeout',
  tls: 'failure.tls',
  reset: 'failure.connectionLost',
  other: 'failure.network',
};

function httpText(status: number): string {
  if (status === 404 || status === 410) return t('failure.httpGone', { status });
  if (status === 401 || status === 403) return t('failure.httpRefused', { status });
  if (status === 416) return t('failure.httpRange', { status });
  if (status === 429) return t('failure.httpBusy', { status });
  if (status >= 500) return t('failure.httpServer', { status });
  return t('failure.http', { status });
}

/** The page's words for a kind, or null where the core's own text says it best. */
function kindText(info: ErrorInfo): string | null {
  switch (info.errorKind) {
    case 'http':
      return info.httpStatus !== undefined ? httpText(info.httpStatus) : null;
    case 'network':
      return t(causeKeys[info.networkCause ?? 'other']);
    case 'disk_full':
      return t('failure.diskFull');
    default:
      // digest, file, server, in_use, internal and kinds this page does not know: the core's
      // sentence is already written for people
      return null;
  }
}

/**
 * A failure reason of the core (a task's text after "failed:", or a command's error text) in
 * Chinese, by its kind; the original stays as the detail. Texts the core already words for people
 * pass unchanged.
 */
export function describeFailure(reason: string, info: ErrorInfo | null = null): FailureText {
  const text = reason.trim();
  const kind = failureInfo(text, info);
  const own = kind ? kindText(kind) : null;
  if (own !== null) return { text: own, detail: text !== '' && text !== own ? text : null };
  if (text === '') return { text: t('mine.dlFailed'), detail: null };
  return { text, detail: null };
}

/** The address is gone: asking again would fail again. */
export function isGone(info: ErrorInfo | null): boolean {
  return info?.errorKind === 'http' && (info.httpStatus === 404 || info.httpStatus === 410);
}

export const isNetwork = (info: ErrorInfo | null) => info?.errorKind === 'network';
