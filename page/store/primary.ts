import type { FailureOffer } from './jobs';
import { downloadChannel, type ProductStatus } from './products';
import type { InstallJob } from './state';
import { t } from './texts';
import type { Product } from './types';

/** What a product's primary button does. */
export type PrimaryAction = 'launch' | 'install' | 'pause' | 'resume' | 'retry' | 'none';

export interface Primary {
  action: PrimaryAction;
  label: string;
  /** Names the product, so that a screen reader tells the buttons of the cards apart. */
  aria: string;
  /** Drawn as the main button; a pause is not. */
  emphasis: boolean;
  disabled: boolean;
}

const named = (label: string, name: string) => t('card.actionAria', { action: label, name });

/**
 * The primary button of a product, on its card and in its detail view alike: open, download or
 * update; while its job runs, pause or resume its download, retry it when it failed (unless retrying
 * cannot help), or say what it waits for.
 */
export function primaryOf(product: Product, status: ProductStatus, job: InstallJob | undefined, offers: FailureOffer[]): Primary {
  const { name } = product;
  const busy = (label: string): Primary => ({ action: 'none', label, aria: named(label, name), emphasis: true, disabled: true });
  switch (job?.phase) {
    case 'downloading':
      return { action: 'pause', label: t('action.pause'), aria: t('job.pauseAria', { name }), emphasis: false, disabled: false };
    case 'paused':
      return { action: 'resume', label: t('action.resume'), aria: t('job.resumeAria', { name }), emphasis: true, disabled: false };
    case 'failed':
      if (offers.includes('retry')) {
        return { action: 'retry', label: t('action.retry'), aria: t('statusbar.retryAria', { name }), emphasis: true, disabled: false };
      }
      break;
    case 'installing':
      return busy(t('job.installing'));
    case 'installerRunning':
      return busy(t('job.installerRunning'));
    case 'starting':
    case 'waiting':
      return busy(t('job.waiting'));
    case undefined:
      break;
  }
  if (!downloadChannel(product)) {
    const label = t('action.unavailable');
    return { action: 'none', label, aria: named(label, name), emphasis: true, disabled: true };
  }
  const label = status === 'installed' ? t('action.open') : status === 'update_available' ? t('action.update') : t('action.download');
  return { action: status === 'installed' ? 'launch' : 'install', label, aria: named(label, name), emphasis: true, disabled: false };
}
