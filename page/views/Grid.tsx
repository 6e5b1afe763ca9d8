import { builtInCatalog } from '../store/catalog';
import { downloadChannel, emptyCase, filterProducts, productStatus, sortProducts, type Filter, type SortOrder } from '../store/products';
import { t } from '../store/texts';
import { pageAsset } from './assets';
import { Card, CardPlaceholder } from './Card';
import { useActions, useSlice } from './context';
import { Prose } from './Prose';

const sortLabels: Record<SortOrder, `grid.sort${'Catalog' | 'Name' | 'Update' | 'Installed'}`> = {
  catalog: 'grid.sortCatalog',
  name: 'grid.sortName',
  update: 'grid.sortUpdate',
  installed: 'grid.sortInstalled',
};

const filterLabels: Record<Filter, `sidebar.${Filter}`> = {
  all: 'sidebar.all',
  creation: 'sidebar.creation',
  office: 'sidebar.office',
  installed: 'sidebar.installed',
  updatable: 'sidebar.updatable',
};

function EmptyState() {
  const store = useActions();
  const { filter, query } = useSlice((s) => ({ filter: s.filter, query: s.query }));
  const which = emptyCase(filter, query);
  const q = query.trim();
  const title = which === 'query' ? t('empty.titleQuery') : which === 'installed' ? t('empty.titleInstalled') : t('empty.title');
  const hint =
    which === 'query'
      ? t('empty.hintQuery', { query: q })
      : which === 'installed'
        ? t('empty.hintInstalled')
        : which === 'filtered'
          ? t('empty.hintFiltered')
          : t('empty.hintAll');
  return (
    <div class="empty">
      <img class="empty-art" src={pageAsset('/illustrations/empty-not-found.png')} alt="" draggable={false} />
      <h3 class="empty-title">{title}</h3>
      <p class="empty-hint"><Prose text={hint} /></p>
      {which !== 'all' && (
        <button
          type="button"
          class="button"
          onClick={() => {
            store.setQuery('');
            store.setFilter('all');
          }}
        >
          {which === 'installed' ? t('empty.showAll') : t('empty.clear')}
        </button>
      )}
    </div>
  );
}

/** More than one product with an update: they can all go at once, one job each. */
function UpdatesBanner() {
  const store = useActions();
  const { catalog, installed, jobs, checking } = useSlice((s) => ({ catalog: s.catalog, installed: s.installed, jobs: s.jobs, checking: s.checking }));
  const due = catalog.products.filter((p) => productStatus(p, installed) === 'update_available' && downloadChannel(p));
  if (checking || due.length < 2) return null;
  const idle = due.filter((p) => !jobs.some((j) => j.productId === p.id));
  return (
    <div class="updates-banner">
      <span>{t('updates.banner', { count: due.length })}</span>
      <button type="button" class="button primary small" disabled={idle.length === 0} onClick={() => store.updateAll()}>
        {t('action.updateAll')}
      </button>
    </div>
  );
}

function Toolbar() {
  const store = useActions();
  const { filter, sort } = useSlice((s) => ({ filter: s.filter, sort: s.sort }));
  return (
    <div class="grid-toolbar">
      <h2 class="grid-title">{t(filterLabels[filter])}</h2>
      <label class="sort">
        <span>{t('grid.sortLabel')}</span>
        <select value={sort} onChange={(e) => store.setSort((e.currentTarget as HTMLSelectElement).value as SortOrder)}>
          {(Object.keys(sortLabels) as SortOrder[]).map((order) => (
            <option value={order} key={order}>
              {t(sortLabels[order])}
            </option>
          ))}
        </select>
      </label>
    </div>
  );
}

export function Grid() {
  const store = useActions();
  const { catalog, filter, query, installed, checking, sort } = useSlice((s) => ({
    catalog: s.catalog,
    filter: s.filter,
    query: s.query,
    installed: s.installed,
    checking: s.checking,
    sort: s.sort,
  }));
  const products = sortProducts(filterProducts(catalog.products, filter, query, installed), sort, installed);
  // outside the preview, the page's own list stands in while the core has given none
  const builtIn = !store.preview && catalog === builtInCatalog && !checking;
  return (
    <main class="main">
      <Toolbar />
      <UpdatesBanner />
      {builtIn && <p class="catalog-note"><Prose text={t('grid.builtInNote')} /></p>}
      {products.length === 0 ? (
        <EmptyState />
      ) : (
        <div class="grid">
          {products.map((p, i) => (
            <div class="cell" key={p.id} style={{ animationDelay: `${Math.min(i * 30, 400)}ms` }}>
              {checking ? <CardPlaceholder /> : <Card product={p} />}
            </div>
          ))}
        </div>
      )}
    </main>
  );
}
