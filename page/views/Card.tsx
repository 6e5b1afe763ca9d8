import { builtInCatalog } from '../store/catalog';
import { downloadChannel, productStatus, type ProductStatus } from '../store/products';
import type { Store } from '../store/store';
import { t } from '../store/texts';
import type { Product } from '../store/types';
import { useStore } from './context';
import { ProductIcon } from './ProductIcon';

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

/** Where the version comes from; the page's own list, shown while the core has none, says so. */
export function versionSourceLabel(store: Store, product: Product): string {
  return !store.preview && store.state.catalog === builtInCatalog ? t('card.builtInSource') : product.versionSource;
}

export function Card({ product }: { product: Product }) {
  const store = useStore();
  const local = store.state.installed[product.id] ?? '';
  const status = productStatus(product, store.state.installed);
  const hasChannel = downloadChannel(product) !== null;
  const badge = badges[status];
  const open = () => store.openDetail(product);
  // each card's buttons are named with the product, so that a screen reader tells them apart
  const named = (action: string) => t('card.actionAria', { action, name: product.name });

  return (
    <article class="card">
      {/* the whole head opens the details by mouse; its button, named by the product, by keyboard */}
      <div class="card-head" onClick={open}>
        <ProductIcon product={product} size={64} />
        <div class="card-title">
          <div class="card-name-row">
            <h3 class="card-name" title={product.name}>
              <button type="button" class="card-open">
                {product.name}
              </button>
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
          {versionSourceLabel(store, product)}
        </span>
      </div>
      <div class="card-actions">
        <button
          type="button"
          class="button primary"
          disabled={!hasChannel}
          aria-label={named(primaryLabel(status, hasChannel))}
          onClick={() => store.runPrimary(product)}
        >
          {primaryLabel(status, hasChannel)}
        </button>
        <button type="button" class="button" aria-label={named(t('action.detail'))} onClick={open}>
          {t('action.detail')}
        </button>
        {status === 'installed' && (
          <button
            type="button"
            class="button"
            disabled={!hasChannel}
            aria-label={named(t('action.reinstall'))}
            onClick={() => store.openInstall(product)}
          >
            {t('action.reinstall')}
          </button>
        )}
        {status === 'update_available' && (
          <button type="button" class="button" aria-label={named(t('action.open'))} onClick={() => void store.runLaunch(product)}>
            {t('action.open')}
          </button>
        )}
        {status !== 'not_installed' && (
          <button
            type="button"
            class="button subtle danger"
            aria-label={named(t('action.uninstall'))}
            onClick={() => void store.runUninstall(product)}
          >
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
        <span class="shimmer" style={{ width: '4rem', height: '4rem', borderRadius: '1rem' }} />
        <div class="card-title">
          <span class="shimmer line" style={{ width: '5.75rem' }} />
          <span class="shimmer line" style={{ width: '9.25rem' }} />
        </div>
      </div>
      <div class="card-versions">
        <span class="shimmer line" style={{ width: '11rem' }} />
      </div>
      <div class="card-actions">
        <span class="shimmer" style={{ width: '4.75rem', height: '1.75rem', borderRadius: '0.5rem' }} />
        <span class="skeleton-label">{t('skeleton.label')}</span>
      </div>
    </article>
  );
}
