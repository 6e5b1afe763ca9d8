import { downloadChannel, productStatus, type ProductStatus } from '../store/products';
import { t } from '../store/texts';
import type { Product } from '../store/types';
import { useStore } from './context';
import { ProductIcon } from './ProductIcon';
import { activateOnKey } from './Sidebar';

export function primaryLabel(status: ProductStatus, hasChannel: boolean): string {
  if (!hasChannel) return t('action.unavailable');
  if (status === 'installed') return t('action.open');
  return status === 'update_available' ? t('action.update') : t('action.download');
}

const badges: Record<ProductStatus, { text: () => string; cls: string }> = {
  installed: { text: () => t('badge.installed'), cls: 'badge-installed' },
  update_available: { text: () => t('badge.updateAvailable'), cls: 'badge-update' },
  not_installed: { text: () => t('badge.notInstalled'), cls: 'badge-none' },
};

export function Card({ product }: { product: Product }) {
  const store = useStore();
  const local = store.state.installed[product.id] ?? '';
  const status = productStatus(product, store.state.installed);
  const hasChannel = downloadChannel(product) !== null;
  const badge = badges[status];
  const open = () => store.openDetail(product);

  return (
    <article class="card">
      <div class="card-head" role="button" tabIndex={0} onClick={open} onKeyDown={activateOnKey(open)}>
        <ProductIcon product={product} size={64} />
        <div class="card-title">
          <div class="card-name-row">
            <h3 class="card-name" title={product.name}>
              {product.name}
            </h3>
            <span class={`badge ${badge.cls}`}>{badge.text()}</span>
          </div>
          <p class="card-tagline">{product.tagline}</p>
        </div>
      </div>
      <div class="card-versions">
        {local && (
          <span class="version">
            <span class="version-label">{t('card.localVersion')}</span>
            <span class="version-value">{local}</span>
          </span>
        )}
        <span class="version">
          <span class="version-label">{t('card.latestVersion')}</span>
          <span class="version-value">{product.version}</span>
        </span>
        <span class="version-source">
          {t('card.sourceFrom')}
          {product.versionSource}
        </span>
      </div>
      <div class="card-actions">
        <button
          type="button"
          class="button primary"
          disabled={!hasChannel}
          onClick={() => store.runPrimary(product)}
        >
          {primaryLabel(status, hasChannel)}
        </button>
        <button type="button" class="button" onClick={open}>
          {t('action.detail')}
        </button>
        {status === 'installed' && (
          <button type="button" class="button" disabled={!hasChannel} onClick={() => store.openInstall(product)}>
            {t('action.reinstall')}
          </button>
        )}
        {status === 'update_available' && (
          <button type="button" class="button" onClick={() => void store.runLaunch(product)}>
            {t('action.open')}
          </button>
        )}
        {status !== 'not_installed' && (
          <button type="button" class="button subtle danger" onClick={() => void store.runUninstall(product)}>
            {t('action.uninstall')}
          </button>
        )}
      </div>
    </article>
  );
}

export function CardPlaceholder() {
  return (
    <article class="card card-skeleton" aria-busy="true">
      <div class="card-head">
        <span class="shimmer" style={{ width: '64px', height: '64px', borderRadius: '16px' }} />
        <div class="card-title">
          <span class="shimmer line" style={{ width: '92px' }} />
          <span class="shimmer line" style={{ width: '148px' }} />
        </div>
      </div>
      <div class="card-versions">
        <span class="shimmer line" style={{ width: '176px' }} />
      </div>
      <div class="card-actions">
        <span class="shimmer" style={{ width: '76px', height: '28px', borderRadius: '8px' }} />
        <span class="skeleton-label">{t('skeleton.label')}</span>
      </div>
    </article>
  );
}
